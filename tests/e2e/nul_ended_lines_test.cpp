// -0: every listing line ends with a NUL instead of a line end, in every mode, so that names
// holding line ends pass through xargs -0; the prompts of -a are no listing lines.
#include <gtest/gtest.h>

#include "support/names_archive.h"

namespace talmo {
namespace {

using testing::NamesArchiveTest;
using namespace std::string_literals;
using Runs = std::vector<std::vector<std::string>>;

using NulEndedLinesTest = NamesArchiveTest;

TEST_F(NulEndedLinesTest, EveryModeEndsItsLinesWithNul) {
    const std::string fields = "            5  17/May/2024  12:34:56";
    expectListings({
        // The full listing's three lines: the archive, the member's fields, an empty line.
        {{"-0", "lines"}, "names.zip:\0\ttwo\nlines.txt"s + fields + "\0\0"s},
        {{"-0z", "lines"}, "names.zip\0"s},
        {{"-0f", "lines"}, "two\nlines.txt\0"s},
        {{"-0fv", "lines"}, "two\nlines.txt"s + fields + "\0"s},
        {{"-0n", "lines"}, "names   .zip:two\nlines.txt\0"s},
        {{"-0nv", "lines"}, "names   .zip: two\nlines.txt "s + fields + "\0"s},
        {{"-0p", "lines"}, "names.zip\0two\nlines.txt\0"s},
        {{"-0pv", "lines"}, "names.zip\0two\nlines.txt"s + fields + "\0"s},
        {{"-0f", "^src/"}, "src/readme.c\0src/Main.java\0"s},
        {{"-00f", "lines"}, "two\nlines.txt\n"},
        {{"-0fC", "^SRC/"}, "src/readme.c\0src/Main.java\0"s},
    });
    EXPECT_EQ(runWithTalmo("0", {"-f", "lines"}).out, "two\nlines.txt\0"s);
}

TEST_F(NulEndedLinesTest, NamesPassThroughXargs) {
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "needs a POSIX shell and xargs";
    }
    testing::RunOptions options;
    options.directory = dir.path();
    const auto piped = testing::runProgramCapturing(
        testing::posixShell(),
        {"-c", "\"$0\" -0f 'lines,\\.c$' names.zip | xargs -0 printf '[%s]'", TALMO_BINARY},
        options);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "[src/readme.c][two\nlines.txt]");
}

TEST_F(NulEndedLinesTest, PromptsAreNoListingLines) {
    const auto result = run({"-0", "-a", "-u", "out", "lines"}, "y\n");
    EXPECT_EQ(result.out, "unzip: names   .zip: two\nlines.txt (y/n)");
    EXPECT_EQ(unpackerRuns(), (Runs{{"names.zip", "two\nlines.txt", "out"}}));
}

}  // namespace
}  // namespace talmo
