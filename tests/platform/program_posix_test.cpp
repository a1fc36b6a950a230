/*
 * Checks the two steps of starting another program on POSIX: finding it along a PATH text and
 * running it with a list of words. The search tests hand the PATH text over as an argument, so the
 * process's own PATH plays no part in them. The run tests mostly start /bin/sh, whose script
 * writes what it received to a log or ends in a chosen way; the log is read after runProgram
 * returns, which therefore has to wait for the program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/recording_unpacker.h"
#include "support/scoped_process.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::readFile;
using testing::ScopedEnvironmentVariable;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using testing::writeScript;

const std::string PROGRAM = "pkunzip.exe";

// A tree of directories named after what they hold: first, second and here hold an
// executable pkunzip.exe, plain a file without execute permission, folder a directory of
// that name, empty nothing. here is the working directory.
class ProgramSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeScript(root.file("first/" + PROGRAM), "exit 0\n");
        writeScript(root.file("second/" + PROGRAM), "exit 0\n");
        writeScript(root.file("here/" + PROGRAM), "exit 0\n");
        root.write("plain/" + PROGRAM, "#!/bin/sh\nexit 0\n");
        std::filesystem::create_directories(root.file("folder/" + PROGRAM));
        std::filesystem::create_directories(root.file("empty"));
    }

    // The PATH text with each named directory made absolute; empty entries stay empty.
    std::string pathOf(const std::string& names) const {
        std::string text;
        std::size_t start = 0;
        while (true) {
            const std::size_t colon = names.find(':', start);
            // Without a further colon the count is huge and substr takes the rest. For "empty:"
            // the second round starts at the end of the text and gives an empty name, which is the
            // trailing empty entry.
            const std::string name = names.substr(start, colon - start);
            text += name.empty() ? "" : root.file(name);
            if (colon == std::string::npos) {
                return text;
            }
            // Put back only between entries, so "empty::second" keeps both colons and its middle
            // entry stays empty.
            text += ':';
            start = colon + 1;
        }
    }

    TempDir root;
};

// One row of the search table; an empty found means that the search gives an empty string.
struct SearchCase {
    const char* name;
    const char* directories;  // PATH entries relative to the tree
    const char* found;        // directory the program is found in, "." for the empty entry
};

// GoogleTest finds this by argument-dependent lookup and shows the PATH text in its messages
// instead of the bytes of the struct.
void PrintTo(const SearchCase& row, std::ostream* out) {
    *out << '"' << row.directories << '"';
}

// Uses WithParamInterface because ProgramSearchTest already derives from Test; TestWithParam would
// bring in a second Test base.
class ProgramSearchTableTest : public ProgramSearchTest,
                               public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ProgramSearchTableTest, FindsTheFirstExecutableFile) {
    const SearchCase& row = GetParam();
    // The working directory holds a pkunzip.exe too, so the row "empty" shows that it is not
    // searched unasked, and the rows with an empty entry can find it.
    const ScopedWorkingDirectory inHere(root.file("here"));
    const std::string found = row.found;
    // A program found through an empty entry is given relative to the working directory, as
    // "./pkunzip.exe"; the other results are absolute because their entries are.
    const std::string expected = found.empty()  ? ""
                                 : found == "." ? "./" + PROGRAM
                                                : root.file(found + "/" + PROGRAM);
    EXPECT_EQ(findProgramOnPath(PROGRAM, pathOf(row.directories).c_str()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Path, ProgramSearchTableTest,
    ::testing::Values(SearchCase{"FirstOfTwo", "first:second", "first"},
                      SearchCase{"OrderDecides", "second:first", "second"},
                      SearchCase{"NonExecutableFileSkipped", "plain:second", "second"},
                      SearchCase{"DirectorySkipped", "folder:second", "second"},
                      SearchCase{"MissingEverywhere", "empty:plain:folder", ""},
                      SearchCase{"WorkingDirectoryNotSearchedUnlessNamed", "empty", ""},
                      SearchCase{"WorkingDirectoryNotFirst", "second:", "second"},
                      SearchCase{"LeadingEmptyEntry", ":second", "."},
                      SearchCase{"MiddleEmptyEntry", "empty::second", "."},
                      SearchCase{"TrailingEmptyEntry", "empty:", "."},
                      SearchCase{"EmptyText", "", "."}),
    [](const ::testing::TestParamInfo<SearchCase>& row) { return row.param.name; });

TEST_F(ProgramSearchTest, NoPathVariableFindsNothing) {
    const ScopedWorkingDirectory inHere(root.file("here"));
    // A null PATH differs from an empty one: the empty text counts as one empty entry and would
    // find ./pkunzip.exe here.
    EXPECT_EQ(findProgramOnPath(PROGRAM, nullptr), "");
}

class RunProgramTest : public ::testing::Test {
  protected:
    TempDir root;
};

TEST_F(RunProgramTest, GivesTheFirstWordAsProgramNameAndPassesTheEnvironment) {
    const ScopedEnvironmentVariable mark("TALMO_RUN_MARK", "passed on");
    const std::string log = root.file("log");
    // Without operands, sh -c shows its own argv[0] as $0. The pause makes a run that is
    // not waited for leave the log unwritten.
    const std::string script = "sleep 0.2; printf '%s|%s\\n' \"$0\" \"$TALMO_RUN_MARK\" > " + log;
    EXPECT_EQ(runProgram("/bin/sh", {"pkunzip", "-c", script}), 0);
    EXPECT_EQ(readFile(log), "pkunzip|passed on\n");
}

TEST_F(RunProgramTest, KeepsEachWordWhole) {
    const std::string log = root.file("log");
    // With operands behind the script, sh -c puts the first into $0 and the others into "$@", so
    // the loop needs both to show each word. The brackets make the empty word visible.
    const std::string script = "for w in \"$0\" \"$@\"; do printf '[%s]' \"$w\"; done > " + log;
    EXPECT_EQ(runProgram("/bin/sh", {"sh", "-c", script, "a b", "", "*", "x\ny", "-o"}), 0);
    EXPECT_EQ(readFile(log), "[a b][][*][x\ny][-o]");
}

TEST_F(RunProgramTest, GivesItsExitStatusOrTheSignal) {
    EXPECT_EQ(runProgram("/bin/sh", {"sh", "-c", "exit 3"}), 3);
    // $$ is the shell's own process number, so it ends itself by SIGTERM, signal 15. The result is
    // 128 + 15 = 143, the value shells also give for such an end.
    EXPECT_EQ(runProgram("/bin/sh", {"sh", "-c", "kill -TERM $$"}), 128 + 15);
}

TEST_F(RunProgramTest, ProgramThatCannotStartSaysSo) {
    root.write("plain", "#!/bin/sh\nexit 0\n");
    // Three reasons for a failed start: no such file, a file without execute permission and a
    // directory.
    for (const std::string& path : {root.file("missing"), root.file("plain"), root.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(runProgram(path, {"pkunzip"}), PROGRAM_NOT_STARTED);
    }
}

}  // namespace
}  // namespace talmo
