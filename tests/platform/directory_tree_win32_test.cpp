// The walk of a directory tree on Windows (under Wine, the prefix's drive C:).
#include "platform/directory_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_tree_sink.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::walkRecording;

// The names differ right after a common "a", so the listing shows where the directory a sorts
// among a-b.txt, a.jar and ab.jar.
class DirectoryTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = directory.file("tree");
        for (const char* name :
             {"B.jar", "a-b.txt", "a.jar", "a/x.jar", "a/sub/deep.zip", "ab.jar"}) {
            directory.write(std::string("tree/") + name, "PK");
        }
        // Holds no file, so the listing tests expect no trace of it.
        std::filesystem::create_directory(root + "\\a\\empty");
    }

    testing::TempDir directory;
    std::string root;
};

TEST_F(DirectoryTreeTest, ListsFilesDepthFirstJoinedWithABackslash) {
    // B.jar comes first, as in byte order. The contents of a stand between a.jar and ab.jar, as if
    // the directory were sorted with a separator behind its name; a bare "a" would come before
    // a-b.txt.
    const std::vector<std::string> expected = {
        root + "\\B.jar",    root + "\\a-b.txt", root + "\\a.jar", root + "\\a\\sub\\deep.zip",
        root + "\\a\\x.jar", root + "\\ab.jar",
    };
    EXPECT_EQ(expected, walkRecording(root));
}

TEST_F(DirectoryTreeTest, ARootWrittenWithSlashesIsJoinedWithSlashes) {
    std::string slashed = root;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const std::vector<std::string> expected = {
        slashed + "/B.jar",          slashed + "/a-b.txt", slashed + "/a.jar",
        slashed + "/a/sub/deep.zip", slashed + "/a/x.jar", slashed + "/ab.jar",
    };
    EXPECT_EQ(expected, walkRecording(slashed));
    // A separator already at the end of the root is not doubled, so both spellings give the same
    // paths.
    EXPECT_EQ(expected, walkRecording(slashed + "/"));
}

// The text of ERROR_PATH_NOT_FOUND, as Windows and as Wine word it.
TEST_F(DirectoryTreeTest, AMissingRootIsReportedWithTheSystemsReason) {
    const std::string missing = root + "\\missing";
    const std::vector<std::string> events = walkRecording(missing);
    // Ends the test when the count is wrong, because events[0] is read next.
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(events[0] ==
                    "unreadable " + missing + ": The system cannot find the path specified" ||
                events[0] == "unreadable " + missing + ": Path not found")
        << events[0];
}

TEST_F(DirectoryTreeTest, IsDirectory) {
    EXPECT_EQ(1, isDirectory(root));
    EXPECT_EQ(1, isDirectory(root + "\\a\\empty"));
    EXPECT_EQ(0, isDirectory(root + "\\a.jar"));
    // A missing path gives the same 0 as a file, so the result alone does not tell them apart.
    EXPECT_EQ(0, isDirectory(root + "\\missing"));
}

}  // namespace
}  // namespace talmo
