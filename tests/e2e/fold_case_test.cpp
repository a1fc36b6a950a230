// -C: letters match without regard to case, alone and with every mode, with -i and -u.
#include <gtest/gtest.h>

#include "support/names_archive.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::NamesArchiveTest;
using namespace std::string_literals;
using Runs = std::vector<std::vector<std::string>>;

using FoldCaseTest = NamesArchiveTest;

// A second C switches folding off again, so -fCC lists the same single name as plain -f. In the
// negated class the R of README.md counts as r and so lies inside a-z, which leaves only
// _build/x.txt; without -C README.md is listed too.
TEST_F(FoldCaseTest, LettersOfEitherCaseMatch) {
    expectListings({
        {{"-fC", "readme"}, "README.md\ndocs/Readme.txt\nsrc/readme.c\n"},
        {{"-f", "readme"}, "src/readme.c\n"},
        {{"-fCC", "readme"}, "src/readme.c\n"},
        {{"-fC", "\\.JPG$"}, "img/PHOTO.JPG\nimg/photo.jpg\n"},
        {{"-fC", "main\\.JAVA,^SRC/R"}, "src/readme.c\nsrc/Main.java\n"},
        // Ranges and classes fold; a negated class folds first, then negates.
        {{"-fC", "^[n-r]"}, "README.md\n"},
        {{"-fC", "^[^a-z]"}, "_build/x.txt\n"},
        {{"-f", "^[^a-z]"}, "README.md\n_build/x.txt\n"},
        // Bytes above ASCII compare exactly.
        {{"-fC", "CAF\xC3\xA9"}, "caf\xC3\xA9.txt\n"},
        {{"-fC", "caf\xC3\x89"}, ""},
        {{"-fCi", "readme,\\.jpg$,\\.txt$"}, "src/Main.java\n"},
    });
}

// The expression readme\.MD picks one member, while plain readme matches three, yet -z still names
// the archive once. The -0 row needs the s suffix because a plain literal would end at its first
// NUL.
TEST_F(FoldCaseTest, EveryModeListsWhatIsFound) {
    expectListings({
        {{"-C", "readme\\.MD"},
         "names.zip:\n\tREADME.md               5  17/May/2024  12:34:56\n\n"},
        {{"-Cz", "readme"}, "names.zip\n"},
        {{"-Cf", "readme\\.MD"}, "README.md\n"},
        {{"-Cfv", "readme\\.MD"}, "README.md               5  17/May/2024  12:34:56\n"},
        {{"-Cn", "readme\\.MD"}, "names   .zip:README.md\n"},
        {{"-Cnv", "readme\\.MD"},
         "names   .zip: README.md                5  17/May/2024  12:34:56\n"},
        {{"-Cp", "readme\\.MD"}, "names.zip:README.md\n"},
        {{"-Cpv", "readme\\.MD"}, "names.zip:README.md               5  17/May/2024  12:34:56\n"},
        {{"-C0f", "readme"}, "README.md\0docs/Readme.txt\0src/readme.c\0"s},
    });
}

TEST_F(FoldCaseTest, TheEnvironmentLetterFoldsToo) {
    EXPECT_EQ(runWithTalmo("fC", {"photo"}).out, "img/PHOTO.JPG\nimg/photo.jpg\n");
    // The environment has already switched C on, so this -C switches it off while f stays on, and
    // the capitals of PHOTO.JPG no longer match.
    EXPECT_EQ(runWithTalmo("fC", {"-C", "photo"}).out, "img/photo.jpg\n");
}

TEST_F(FoldCaseTest, EveryFoldedMatchIsExtracted) {
    const auto result = run({"-C", "-u", "out", "README"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // Each match gets its own unpacker run, in archive order, and the member is passed as stored,
    // not as typed.
    EXPECT_EQ(unpackerRuns(), (Runs{{"names.zip", "README.md", "out"},
                                    {"names.zip", "docs/Readme.txt", "out"},
                                    {"names.zip", "src/readme.c", "out"}}));
}

// A folded letter takes 33 bytes of the compiled form, where an exact one takes 2.
TEST_F(FoldCaseTest, LongExpressionsCompileFolded) {
    std::string stored;
    std::string typed;
    // Even positions are stored as capitals and odd ones in lower case (AbCd...), while typed is
    // lower case throughout. At 33 bytes a letter, the 150 letters fold into 4,950 bytes, against
    // 300 for exact ones.
    for (int i = 0; i < 150; ++i) {
        stored += static_cast<char>((i % 2 == 0 ? 'A' : 'a') + i % 26);
        typed += static_cast<char>('a' + i % 26);
    }
    dir.write("long.zip",
              testing::ZipBuilder().add({.name = "dir/" + stored}).withCentralDirectory());
    EXPECT_EQ(run({"-fC", typed, "long.zip"}, "", false).out, "dir/" + stored + "\n");
    EXPECT_EQ(run({"-f", typed, "long.zip"}, "", false).out, "");
}

}  // namespace
}  // namespace talmo
