// The built binary, run as a user runs it: exit statuses, messages, pattern sources, list
// files and the listing of the sample archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::TempDir;
using testing::ZipBuilder;

// In the system's own separators, as a user there types it.
const std::string sample = testing::nativeSeparators(TALMO_SOURCE_DIR "/examples/sample.zip");

// One command line and what it must give. The output is compared whole, but errStart only as a
// prefix, so an empty errStart checks nothing about standard error.
struct StatusCase {
    const char* title;
    std::vector<std::string> args;
    int status;
    std::string errStart;  // what standard error begins with
    std::string out;
};

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

// GoogleTest finds this function through the namespace of StatusCase and shows the title when a
// case fails; without it the struct would be printed as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.title;
}

TEST_P(StatusTest, EndsWithItsStatusAndMessage) {
    const StatusCase& c = GetParam();
    const auto result = testing::runTalmo(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.substr(0, c.errStart.size()), c.errStart) << result.err;
    EXPECT_EQ(result.out, c.out);
}

const std::string helpStart = "The Use of UNIX Regular Expressions\n\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, StatusTest,
    ::testing::Values(
        StatusCase{"NoArguments", {}, 2, "TALMO.EXE $Revision:   2.1  $\n", ""},
        StatusCase{"UnknownOption",
                   {"-x"},
                   2,
                   "talmo: unknown option -x\nusage:talmo [-<lzfniv21hau:path] regexp",
                   ""},
        StatusCase{"HelpOption", {"-h"}, 1, helpStart, ""},
        StatusCase{"BadExpression", {"a,[b", sample}, 2, "[, ] mismatch\n" + helpStart, ""},
        StatusCase{"CountTooLarge", {"x\\{256\\}"}, 2, "\\{ range > 255\n" + helpStart, ""},
        StatusCase{
            "MissingExpressionFile", {"#no-such-file"}, 2, "Cannot locate no-such-file\n", ""},
        StatusCase{"HashAlone", {"#"}, 2, "Cannot locate \n", ""},
        StatusCase{"MissingListFileGoesOn",
                   {"-z", "$", "@no-such-list", sample},
                   2,
                   "Cannot open no-such-list\n",
                   sample + "\n"},
        StatusCase{"AtAlone", {"$", "@"}, 2, "Cannot open \n", ""},
        StatusCase{"PatternWithoutArchives", {"abc"}, 2, "talmo: no archive named\n", ""},
        StatusCase{"OptionsAlone", {"-v", "-f"}, 2, "talmo: no archive named\n", ""},
        StatusCase{"NothingSelected", {"no-such-member", sample}, 1, "", ""},
        StatusCase{"MissingArchiveIsReported",
                   {"$", "no-such-archive"},
                   2,
                   "talmo: no-such-archive.zip or no-such-archive: No such file or directory\n",
                   ""}),
    [](const auto& row) { return std::string(row.param.title); });

TEST(ListingTest, FullListingOfTheSample) {
    const auto result = testing::runTalmo({"txt$", sample});
    EXPECT_EQ(result.status, 0);
    const std::string head = sample + ":\n\t";
    // Each member gets its own block: the archive as typed, a tab and the fields, then an empty
    // line. The size is right-aligned in 12 columns after one space, so "5,000", with its comma,
    // follows eight spaces. Members come in archive order, not sorted by name.
    EXPECT_EQ(result.out,
              head + "project/README.txt           52  17/May/2024  12:34:56\n\n" + head +
                  "project/tests/math_test.txt           22  17/May/2024  12:34:56\n\n" + head +
                  "project/docs/big.txt        5,000  17/May/2024  12:34:56\n\n" + head +
                  "project/docs/usage.txt           15  17/May/2024  12:34:56\n\n");
}

TEST(ListingTest, ModesOfTheSample) {
    struct ModeCase {
        std::vector<std::string> options;
        std::string out;
    };
    // Letters may come as separate words (-f -v) or joined in one (-nv). The -n rows split the
    // archive's name, filling its stem to eight columns: "sample" gets two spaces before ".zip".
    const ModeCase cases[] = {
        {{"-f"}, "project/docs/notes.md\n"},
        {{"-f", "-v"}, "project/docs/notes.md           33  17/May/2024  12:34:56\n"},
        {{"-n"}, "sample  .zip:project/docs/notes.md\n"},
        {{"-nv"}, "sample  .zip: project/docs/notes.md            33  17/May/2024  12:34:56\n"},
        {{"-z"}, sample + "\n"},
    };
    for (const ModeCase& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"\\.md$", sample});
        SCOPED_TRACE(args.front());
        const auto result = testing::runTalmo(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(ListingTest, UnwritableListingIsAFailure) {
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "needs a POSIX shell and /dev/full";
    }
    // Writes to /dev/full fail for lack of space, which a shell redirection brings about for
    // standard output alone; the message still arrives on standard error. The quotes around $ keep
    // the shell from touching the expression.
    const auto result = testing::runProgramCapturing(
        testing::posixShell(),
        {"-c", std::string(TALMO_BINARY) + " '$' " + sample + " >/dev/full"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "talmo: cannot write the listing: No space left on device\n");
    // These two texts do not come from listing an archive, yet failing to write them must end with
    // status 2 as well.
    for (const char* word : {"--help", "--version"}) {
        SCOPED_TRACE(word);
        const auto text = testing::runProgramCapturing(
            testing::posixShell(), {"-c", std::string(TALMO_BINARY) + " " + word + " >/dev/full"});
        EXPECT_EQ(text.status, 2);
    }
}

TEST(ListingTest, EnvironmentLettersActBeforeTheCommandLine) {
    RunOptions options;
    options.environment["TALMO"] = "fv";
    // The environment switches f and v on and the command line's -v switches v off again, so the
    // bare name is printed without size and date.
    EXPECT_EQ(testing::runTalmo({"-v", "\\.md$", sample}, options).out, "project/docs/notes.md\n");
}

class ArchiveWordsTest : public ::testing::Test {
  protected:
    // The seven files have the same content, so the tests depend on the names alone. With m.zip
    // present, a name cut off before the ü would become "m" and show up as m.zip instead of just
    // being absent.
    void SetUp() override {
        const std::string bytes = ZipBuilder().add({.name = "member"}).bytes();
        for (const char* name : {"plain.zip", "UPPER.ZIP", "müller.zip", "m.zip", "noext.zip",
                                 " spaced.zip", "sub.d/inner.zip"}) {
            dir.write(name, bytes);
        }
    }

    // The archives a -z run lists, run inside the test directory.
    std::string listed(std::vector<std::string> words) {
        // The option and the expression must stand before the archive words, so they go in at the
        // front. Only standard output is returned: messages and the status of the run are not
        // checked by these tests.
        words.insert(words.begin(), {"-z", "$"});
        RunOptions options;
        options.directory = dir.path();
        return testing::runTalmo(words, options).out;
    }

    TempDir dir;
};

TEST_F(ArchiveWordsTest, NamesWithoutExtensionGetZip) {
    EXPECT_EQ(listed({"noext", "UPPER.ZIP", "plain.zip"}), "noext.zip\nUPPER.ZIP\nplain.zip\n");
}

TEST_F(ArchiveWordsTest, DottedDirectoryCountsAsExtension) {
    // The dot in sub.d is enough to keep .zip from being added, so sub.d/inner is looked for as it
    // stands and sub.d/inner.zip is not found.
    EXPECT_EQ(listed({"sub.d/inner"}), "");
    EXPECT_EQ(listed({"sub.d/../plain.zip"}), "sub.d/../plain.zip\n");
}

TEST_F(ArchiveWordsTest, ListFileLinesAreArchiveNames) {
    dir.write("list", "plain\n müller.zip\t# comment\n\n spaced.zip\r\n@plain.zip\nplain.zip\n");
    // A line is taken whole, apart from its line end, with or without a carriage return. The
    // leading space finds " spaced.zip", while the second line, with its space, tab and comment,
    // names no file. The line @plain.zip is not followed as a list, and the empty line adds
    // nothing.
    EXPECT_EQ(listed({"@list", "UPPER.ZIP"}), "plain.zip\n spaced.zip\nplain.zip\nUPPER.ZIP\n");
    dir.write("umlaut", "müller.zip\n");
    EXPECT_EQ(listed({"@umlaut"}), "müller.zip\n");
}

TEST_F(ArchiveWordsTest, ArchiveNamedTwiceIsWalkedTwice) {
    // The word #x between the two adds no line and does not stop the run.
    EXPECT_EQ(listed({"plain.zip", "#x", "plain.zip"}), "plain.zip\nplain.zip\n");
}

TEST_F(ArchiveWordsTest, DanglingLinkAndDirectoryArePassedOver) {
    std::error_code failed;
    // The error code form does not throw, so a system that refuses symbolic links skips the test
    // instead of failing it.
    std::filesystem::create_symlink("nowhere.zip", dir.file("dangling.zip"), failed);
    if (failed) {
        GTEST_SKIP() << "no symbolic links here: " << failed.message();
    }
    EXPECT_EQ(listed({"dangling.zip", "sub.d", "plain.zip"}), "plain.zip\n");
}

TEST(PatternSourceTest, ExpressionFileLinesJoinOneList) {
    const TempDir dir;
    const std::string patterns = dir.write("patterns", "README\n\nmain\\.cpp,notes\n");
    const auto result = testing::runTalmo({"-f", "#" + patterns, sample});
    EXPECT_EQ(result.status, 0);
    // The three expressions from two lines act as one list, and the names come in archive order,
    // not in that of the expressions. The empty line adds no expression; an empty one would match
    // any name.
    EXPECT_EQ(result.out, "project/src/main.cpp\nproject/README.txt\nproject/docs/notes.md\n");
}

TEST(PatternSourceTest, BadLineOfAnExpressionFile) {
    const TempDir dir;
    const std::string patterns = dir.write("patterns", "README\nx\\{3,1\\}\n");
    const auto result = testing::runTalmo({"#" + patterns, sample});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, 22), "\\{ inverted range \\}\nT");
}

TEST(PatternSourceTest, InvertedSelection) {
    const auto result = testing::runTalmo({"-fi", "/", sample});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(testing::runTalmo({"-fi", "[/.]", sample}).out, "");
    // Each name in the sample contains a slash, so inverting "/" or "[/.]" leaves nothing. This
    // expression also wants a character after "project/", which only the directory entry itself
    // lacks.
    EXPECT_EQ(testing::runTalmo({"-fi", "^project/.", sample}).out, "project/\n");
}

}  // namespace
}  // namespace talmo
