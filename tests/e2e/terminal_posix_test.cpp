// Member names on a terminal: control bytes in cat -v's notation when standard output is a
// pseudo-terminal, the stored bytes when it is a pipe.
#include <gtest/gtest.h>

#include "support/re2_build.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/scoped_process.h"
#include "support/temp_dir.h"
#include "support/terminal_run_posix.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::runOnTerminal;
using testing::TempDir;
using testing::TerminalRun;
using testing::ZipBuilder;

// ESC ] 0 ; title BEL would set a terminal's window title; DEL would rub out a character.
const std::string hostileName =
    "a\x1b]0;title\x07"
    "b\x7f.txt";
const std::string caretName = "a^[]0;title^Gb^?.txt";

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("ctl.zip", ZipBuilder()
                                 .add({.name = hostileName,
                                       .data = "x",
                                       .modTime = testing::dosTime(12, 34, 56),
                                       .modDate = testing::dosDate(2024, 5, 17)})
                                 .withCentralDirectory());
    }

    TempDir dir;
};

TEST_F(TerminalTest, ControlBytesShowInCaretNotation) {
    struct ModeCase {
        std::vector<std::string> args;
        std::string shown;
    };
    const std::string fields = "           1  17/May/2024  12:34:56";
    const std::string nul(1, '\0');
    const ModeCase cases[] = {
        {{"-f", "$", "ctl.zip"}, caretName + "\n"},
        {{"-fv", "$", "ctl.zip"}, caretName + " " + fields + "\n"},
        {{"-l", "$", "ctl.zip"}, "ctl.zip:\n\t" + caretName + " " + fields + "\n\n"},
        {{"-nv", "$", "ctl.zip"}, "ctl     .zip: " + caretName + "  " + fields + "\n"},
        {{"-p", "$", "ctl.zip"}, "ctl.zip:" + caretName + "\n"},
        {{"-pv", "$", "ctl.zip"}, "ctl.zip:" + caretName + " " + fields + "\n"},
        {{"-0f", "$", "ctl.zip"}, caretName + nul},
        {{"-0", "$", "ctl.zip"}, "ctl.zip:" + nul + "\t" + caretName + " " + fields + nul + nul},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        const TerminalRun run = runOnTerminal(c.args, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.shown, c.shown);
    }
}

// -r takes archive names from the file system, so an archive's name can drive a terminal as a
// member's can: it is shown as member names are, in every line that holds it.
TEST_F(TerminalTest, ArchiveNamesShowAsMemberNamesDo) {
    const std::string archive =
        "tree/a\x1b[31mR\x9b"
        "ed.jar";
    const std::string shown = "tree/a^[[31mRM-^[ed.jar";
    dir.write(archive, ZipBuilder()
                           .add({.name = "x.txt",
                                 .data = "x",
                                 .modTime = testing::dosTime(12, 34, 56),
                                 .modDate = testing::dosDate(2024, 5, 17)})
                           .withCentralDirectory());
    struct ModeCase {
        const char* letters;
        std::string shown;
    };
    const std::string fields = "           1  17/May/2024  12:34:56";
    const ModeCase cases[] = {
        {"-l", shown + ":\n\tx.txt        " + fields + "\n\n"},
        {"-z", shown + "\n"},
        {"-p", shown + ":x.txt\n"},
        // The short name is lower case; the base name is longer than its column.
        {"-n", "a^[[31mrM-^[ed.jar:x.txt\n"},
        {"-nv", "a^[[31mrM-^[ed.jar: x.txt         " + fields + "\n"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.letters);
        const TerminalRun run = runOnTerminal({"-r", c.letters, "x", "tree"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.shown, c.shown);
    }
    testing::RunOptions options;
    options.directory = dir.path();
    const auto piped = testing::runProgramCapturing(
        "/bin/sh", {"-c", "\"$0\" -r -p x tree | cat", TALMO_BINARY}, options);
    EXPECT_EQ(piped.out, archive + ":x.txt\n");
}

// Under --json the prompt of -a goes to standard error, so it follows that stream's terminal.
TEST_F(TerminalTest, PromptUnderJsonFollowsStandardError) {
    const testing::RecordingUnpacker unpacker;
    const testing::ScopedEnvironmentVariable path("PATH", unpacker.directory());
    const TerminalRun run = runOnTerminal({"--json", "-a", "-u", "out", "^a", "ctl.zip"},
                                          dir.path(), dir.file("log"), "n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.shown, "unzip: ctl     .zip: " + caretName + " (y/n)");
}

TEST_F(TerminalTest, BadExtendedExpressionShowsInCaretNotation) {
    const TerminalRun run = runOnTerminal({"-E", "\x1b]0;t\x07(", "ctl.zip"}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.shown, testing::builtWithRe2
                             ? "talmo: bad expression \"^[]0;t^G(\": missing ): ^[]0;t^G(\n"
                             : "talmo: extended expressions (-E) are not available in this build "
                               "of talmo\n");
}

TEST_F(TerminalTest, EachStreamFollowsItsOwnTerminal) {
    dir.write("dash.zip", ZipBuilder().add({.name = "-" + hostileName}).withCentralDirectory());
    const std::string refusal = "talmo: not extracting -" + caretName +
                                ": a member name that begins with \"-\" would be read as an "
                                "option\n";
    const TerminalRun extracting =
        runOnTerminal({"-u", ".", "^", "dash.zip"}, dir.path(), dir.file("log"));
    EXPECT_EQ(extracting.status, 2);
    EXPECT_EQ(extracting.shown, refusal);

    const TerminalRun listing = runOnTerminal({"-f", "$", "ctl.zip"}, dir.path(), dir.file("log"));
    EXPECT_EQ(listing.shown, "");
    EXPECT_EQ(testing::readFile(dir.file("log")), hostileName + "\n");
}

// 0x9B alone is the 8-bit CSI of terminals that take 8-bit controls; C2 9B is U+009B, the
// same control to a terminal that reads UTF-8. "é" (C3 A9) is no control.
TEST_F(TerminalTest, C1ControlsShowInCatVNotationOnBothStreams) {
    const std::string c1Name =
        "\x9b"
        "2J\xc2\x9b"
        "K\xc3\xa9.txt";
    const std::string shownName = "M-^[2JM-BM-^[K\xc3\xa9.txt";
    dir.write(
        "c1.zip",
        ZipBuilder().add({.name = c1Name}).add({.name = "-" + c1Name}).withCentralDirectory());
    const TerminalRun listing = runOnTerminal({"-f", "txt$", "c1.zip"}, dir.path());
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.shown, shownName + "\n-" + shownName + "\n");

    const TerminalRun message =
        runOnTerminal({"-u", ".", "^-", "c1.zip"}, dir.path(), dir.file("log"));
    EXPECT_EQ(message.status, 2);
    EXPECT_EQ(message.shown, "talmo: not extracting -" + shownName +
                                 ": a member name that begins with \"-\" would be read as an "
                                 "option\n");

    testing::RunOptions options;
    options.directory = dir.path();
    const auto piped = testing::runProgramCapturing(
        "/bin/sh", {"-c", "\"$0\" -f 'txt$' c1.zip | cat", TALMO_BINARY}, options);
    EXPECT_EQ(piped.out, c1Name + "\n-" + c1Name + "\n");
}

// Where both streams show on one terminal, each archive's lines and its message come as one
// thread writes them, however many threads search.
TEST_F(TerminalTest, ThreadsShowWhatOneThreadShows) {
    dir.write("ok.zip",
              ZipBuilder().add({.name = "a.txt"}).add({.name = "b.txt"}).withCentralDirectory());
    // c.txt's header and data take 38 bytes; the file ends inside the next header.
    dir.write("cut.zip", ZipBuilder()
                             .add({.name = "c.txt", .data = "ccc"})
                             .add({.name = "e.txt"})
                             .bytes()
                             .substr(0, 48));
    dir.write("other.zip", ZipBuilder().add({.name = "d.txt"}).withCentralDirectory());
    const std::vector<std::string> words = {"ok.zip", "cut.zip", "missing.zip", "other.zip"};
    const std::string shown =
        "a.txt\nb.txt\nc.txt\ntalmo: cut.zip: truncated\n"
        "talmo: missing.zip: No such file or directory\nd.txt\n";
    std::vector<std::string> once = {"-j", "8", "-f", "^"};
    once.insert(once.end(), words.begin(), words.end());
    EXPECT_EQ(runOnTerminal(once, dir.path()).shown, shown);

    std::vector<std::string> many = {"-f", "^"};
    for (int round = 0; round < 50; ++round) {
        many.insert(many.end(), words.begin(), words.end());
    }
    many.insert(many.begin(), {"-j", "1"});
    const TerminalRun oneThread = runOnTerminal(many, dir.path());
    many[1] = "8";
    const TerminalRun eightThreads = runOnTerminal(many, dir.path());
    EXPECT_EQ(oneThread.status, 2);
    EXPECT_EQ(eightThreads.status, 2);
    EXPECT_EQ(oneThread.shown.size(), 50 * shown.size());
    EXPECT_EQ(eightThreads.shown, oneThread.shown);
}

TEST_F(TerminalTest, PipeGetsTheStoredBytes) {
    testing::RunOptions options;
    options.directory = dir.path();
    const auto piped = testing::runProgramCapturing(
        "/bin/sh", {"-c", "\"$0\" -f '$' ctl.zip | cat", TALMO_BINARY}, options);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, hostileName + "\n");
}

}  // namespace
}  // namespace talmo
