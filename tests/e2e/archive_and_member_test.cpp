// -p: one "ARCHIVE:MEMBER" line per selected member, the archive as named; with -v the line
// of -f -v behind "ARCHIVE:". The fifth listing mode, with every other option.
#include <gtest/gtest.h>

#include "support/names_archive.h"
#include "support/re2_build.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::NamesArchiveTest;
using namespace std::string_literals;
using Runs = std::vector<std::vector<std::string>>;

class ArchiveAndMemberTest : public NamesArchiveTest {
  protected:
    void SetUp() override {
        dir.write("Other.ZIP",
                  testing::ZipBuilder().add({.name = "lib/readme.c"}).withCentralDirectory());
        dir.write("list", "Other.ZIP\n./names.zip\n");
    }
};

TEST_F(ArchiveAndMemberTest, EachMemberBehindItsArchiveAsNamed) {
    expectListings({
        {{"-p", "\\.c$"}, "names.zip:src/readme.c\n"},
        {{"-p", "^_,^img/P"}, "names.zip:img/PHOTO.JPG\nnames.zip:_build/x.txt\n"},
        {{"-p", "\\.c$", "names", "Other.ZIP", "@list"},
         "names.zip:src/readme.c\nOther.ZIP:lib/readme.c\nOther.ZIP:lib/readme.c\n"
         "./names.zip:src/readme.c\nnames.zip:src/readme.c\n"},
        // Names are written as stored: a comma, a line end.
        {{"-p", "names\\.txt,lines"}, "names.zip:list,of,names.txt\nnames.zip:two\nlines.txt\n"},
        {{"-pv", "\\.c$"}, "names.zip:src/readme.c            5  17/May/2024  12:34:56\n"},
        {{"-pi", "\\."}, ""},
    });
}

// The last listing mode given wins; none left on is the full listing.
TEST_F(ArchiveAndMemberTest, ExcludesTheOtherModes) {
    const std::string full = "names.zip:\n\tsrc/readme.c            5  17/May/2024  12:34:56\n\n";
    expectListings({
        {{"-p", "-f", "\\.c$"}, "src/readme.c\n"},
        {{"-f", "-p", "\\.c$"}, "names.zip:src/readme.c\n"},
        {{"-pz", "\\.c$"}, "names.zip\n"},
        {{"-zp", "\\.c$"}, "names.zip:src/readme.c\n"},
        {{"-np", "\\.c$"}, "names.zip:src/readme.c\n"},
        {{"-pn", "\\.c$"}, "names   .zip:src/readme.c\n"},
        {{"-pp", "\\.c$"}, full},
        {{"-pl", "\\.c$"}, full},
    });
    EXPECT_EQ(runWithTalmo("p", {"\\.c$"}).out, "names.zip:src/readme.c\n");
    EXPECT_EQ(runWithTalmo("p", {"-f", "\\.c$"}).out, "src/readme.c\n");
    EXPECT_EQ(runWithTalmo("p", {"-p", "\\.c$"}).out, full);
}

TEST_F(ArchiveAndMemberTest, WithTheOtherNewLetters) {
    expectListings({
        {{"-pC", "readme\\.C"}, "names.zip:src/readme.c\n"},
        {{"-p0", "\\.c$"}, "names.zip\0src/readme.c\0"s},
    });
    if (testing::builtWithRe2) {
        expectListings(
            {{{"-pE", "\\.(c|java)$"}, "names.zip:src/readme.c\nnames.zip:src/Main.java\n"}});
    }
}

TEST_F(ArchiveAndMemberTest, ExtractionListsNothing) {
    const auto result = run({"-p", "-u", "out", "\\.c$"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(unpackerRuns(), (Runs{{"names.zip", "src/readme.c", "out"}}));
}

}  // namespace
}  // namespace talmo
