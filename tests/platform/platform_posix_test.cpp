#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace talmo {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh directory under /tmp and goes back where it started.
class SystemCurrentDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startDirectory = fs::current_path();
        char pattern[] = "/tmp/talmocwdXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory = pattern;
        fs::create_directory(directory + "/Sub Dir");
    }

    void TearDown() override {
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
    EXPECT_EQ("\\\\a\\b\\", backslashSeparated("//a\\b/"));
    EXPECT_EQ("plain.zip", backslashSeparated("plain.zip"));
}

}  // namespace
}  // namespace talmo
