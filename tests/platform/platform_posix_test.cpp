/*
 * Checks the POSIX side of the platform layer: the drive and directory answers in DOS form, the
 * conversion of slashes, the opening of input files and the reading of text lines. The directory
 * tests change the working directory of the whole process, so their fixture saves it first and
 * restores it afterwards. The file tests work on files in a temporary directory of their own.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talmo {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory under /tmp and goes back where it started.
class SystemCurrentDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startDirectory = fs::current_path();
        char pattern[] = "/tmp/talmocwdXXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a string literal.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory = pattern;
        fs::create_directory(directory + "/Sub Dir");
    }

    void TearDown() override {
        // Leaves the directory before deleting it, so that the process does not stay in one that
        // no longer exists.
        fs::current_path(startDirectory);
        fs::remove_all(directory);
    }

    // The name under /tmp, as mkdtemp made it.
    std::string leafName() const { return directory.substr(std::string("/tmp/").size()); }

    fs::path startDirectory;
    std::string directory;
};

TEST_F(SystemCurrentDirectoryTest, DriveCIsTheWorkingDirectoryEnclosedInBackslashes) {
    fs::current_path(directory);
    std::string out;
    // Drives count from 1 here, so 3 is C:, while systemCurrentDrive counts from 0 and gives 2 for
    // the same drive.
    EXPECT_EQ(0, systemCurrentDirectory(3, out));
    EXPECT_EQ("\\tmp\\" + leafName() + "\\", out);
}

TEST_F(SystemCurrentDirectoryTest, DeeperDirectoriesKeepTheirCaseAndSpaces) {
    fs::current_path(directory + "/Sub Dir");
    std::string out;
    EXPECT_EQ(0, systemCurrentDirectory(3, out));
    EXPECT_EQ("\\tmp\\" + leafName() + "\\Sub Dir\\", out);
}

TEST_F(SystemCurrentDirectoryTest, RootIsTwoBackslashes) {
    fs::current_path("/");
    std::string out;
    EXPECT_EQ(0, systemCurrentDirectory(3, out));
    EXPECT_EQ("\\\\", out);
}

TEST_F(SystemCurrentDirectoryTest, OtherDrivesFailAndLeaveTheOutputAlone) {
    fs::current_path(directory);
    for (const int drive : {0, 1, 2, 4, 26}) {
        SCOPED_TRACE(drive);
        // A value that no query would give, so a failing call that wrote to the output would show.
        std::string out = "untouched";
        EXPECT_NE(0, systemCurrentDirectory(drive, out));
        EXPECT_EQ("untouched", out);
    }
}

TEST(SystemCurrentDriveTest, IsDriveC) {
    EXPECT_EQ(2, systemCurrentDrive());
}

TEST(BackslashSeparatedTest, TurnsEachSlashIntoABackslash) {
    EXPECT_EQ("dir\\Sub\\X.ZIP", backslashSeparated("dir/Sub/X.ZIP"));
    // Backslashes already there stay, and a doubled slash becomes two backslashes instead of being
    // merged.
    EXPECT_EQ("\\\\a\\b\\", backslashSeparated("//a\\b/"));
    EXPECT_EQ("plain.zip", backslashSeparated("plain.zip"));
}

TEST(InputFileTest, OpensRegularFilesOnlyAndSaysWhyNot) {
    const testing::TempDir dir;
    dir.write("plain.zip", "PK");
    std::filesystem::create_directory(dir.file("folder"));
    // This pipe has no writer, and a plain blocking open for reading would wait for one, so open
    // must report the pipe without waiting.
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    struct OpenCase {
        const char* name;
        OpenProblem problem;
        std::string text;
    };
    const OpenCase cases[] = {
        {"plain.zip", OpenProblem::none, ""},
        {"missing.zip", OpenProblem::missing, "No such file or directory"},
        {"folder", OpenProblem::other, "Is a directory"},
        {"pipe", OpenProblem::notRegular, "not a regular file"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        InputFile file;
        const OpenOutcome outcome = file.open(dir.file(c.name));
        EXPECT_EQ(outcome.problem, c.problem);
        if (!outcome.opened()) {
            EXPECT_EQ(openProblemText(outcome), c.text);
        }
    }
}

TEST(TextFileTest, LinesComeWholeWithTheirNulBytes) {
    const testing::TempDir dir;
    const std::string longLine(300, 'x');
    // The explicit length 4 keeps the NUL inside the string; without it the text would end after
    // "a". The last line has no line feed and must still be delivered.
    const std::string text = longLine + "\n\n" + std::string("a\0b\n", 4) + "last";
    std::FILE* file = openTextFile(dir.write("list", text));
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    for (std::string line; readTextLine(file, line);) {
        lines.push_back(line);
    }
    std::fclose(file);
    EXPECT_EQ(lines, (std::vector<std::string>{longLine, "", std::string("a\0b", 3), "last"}));
}

}  // namespace
}  // namespace talmo
