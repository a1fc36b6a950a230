/*
 * Checks the directory walk on a real tree in a temporary directory. walkRecording turns a walk
 * into a list of strings, a path for each file and an "unreadable" line for each directory that
 * cannot be read, so one comparison covers content and order together. The fixture builds the tree
 * anew for each test, and single tests add links or change permissions in it.
 */
#include "platform/directory_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_tree_sink.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

namespace fs = std::filesystem;
using testing::walkRecording;

// A tree whose names sort differently by name and by path, with what must not be listed:
// symbolic links to a file and to a directory, and a FIFO that would block whoever opened it.
class DirectoryTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = directory.file("tree");
        for (const char* name : {"B.jar", "a-b.txt", "a.jar", "a/x.jar", "a/sub/deep.zip", "ab.jar",
                                 "z.jar", "\xff.jar"}) {
            directory.write(std::string("tree/") + name, "PK");
        }
        fs::create_directory(root + "/a/empty");
        // The link targets are relative and resolve from the directory that holds the link, so
        // both point into this tree.
        fs::create_symlink("a.jar", root + "/link-to-file.jar");
        fs::create_symlink("a", root + "/link-to-dir");
        ASSERT_EQ(0, mkfifo((root + "/fifo.jar").c_str(), 0600));
    }

    testing::TempDir directory;
    std::string root;
};

TEST_F(DirectoryTreeTest, ListsRegularFilesDepthFirstInByteOrderOfTheirPaths) {
    // Whole paths are compared by unsigned bytes: '-' is 0x2D, '.' is 0x2E and '/' is 0x2F, so
    // a-b.txt and a.jar come before everything in a/, although the bare name "a" would sort ahead
    // of them. 'B' precedes the small letters and 0xff comes last.
    const std::vector<std::string> expected = {
        root + "/B.jar",   root + "/a-b.txt", root + "/a.jar", root + "/a/sub/deep.zip",
        root + "/a/x.jar", root + "/ab.jar",  root + "/z.jar", root + "/\xff.jar",
    };
    EXPECT_EQ(expected, walkRecording(root));
}

TEST_F(DirectoryTreeTest, NamesAreJoinedToTheRootAsGiven) {
    const std::vector<std::string> expected = {
        root + "//B.jar",   root + "//a-b.txt", root + "//a.jar", root + "//a/sub/deep.zip",
        root + "//a/x.jar", root + "//ab.jar",  root + "//z.jar", root + "//\xff.jar",
    };
    // A separator is added only where the root does not end in one: a single slash changes
    // nothing, and a double one is kept as given.
    EXPECT_EQ(walkRecording(root), walkRecording(root + "/"));
    EXPECT_EQ(expected, walkRecording(root + "//"));
}

TEST_F(DirectoryTreeTest, ARootThatIsASymbolicLinkIsFollowed) {
    // Only the root itself is followed when it is a link; the same link met inside the tree is
    // skipped.
    const std::vector<std::string> expected = {root + "/link-to-dir/sub/deep.zip",
                                               root + "/link-to-dir/x.jar"};
    EXPECT_EQ(expected, walkRecording(root + "/link-to-dir"));
}

TEST_F(DirectoryTreeTest, IsDirectoryFollowsSymbolicLinks) {
    fs::create_symlink("missing", root + "/dangling");
    // An empty name stands for the root itself. A dangling link, a missing name and a path leading
    // through a regular file all answer 0.
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"", 1},          {"/a", 1},
        {"/a/empty", 1},  {"/link-to-dir", 1},
        {"/a.jar", 0},    {"/link-to-file.jar", 0},
        {"/fifo.jar", 0}, {"/dangling", 0},
        {"/missing", 0},  {"/a.jar/x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, isDirectory(root + c.name));
    }
}

TEST_F(DirectoryTreeTest, ARootThatIsNoDirectoryIsReportedWithTheSystemsReason) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"/missing", "No such file or directory"},
        {"/a.jar", "Not a directory"},
        {"/dangling", "No such file or directory"},
    };
    fs::create_symlink("missing", root + "/dangling");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The report is the only event: no file is listed.
        const std::vector<std::string> expected = {"unreadable " + root + c.name + ": " + c.reason};
        EXPECT_EQ(expected, walkRecording(root + c.name));
    }
}

TEST_F(DirectoryTreeTest, AnUnreadableDirectoryIsReportedInItsPlaceAndTheWalkGoesOn) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every directory";
    }
    const std::string sub = root + "/a/sub";
    ASSERT_EQ(0, chmod(sub.c_str(), 0));
    const std::vector<std::string> events = walkRecording(root);
    // Access is given back before the check, so the tree can be listed and deleted again even if
    // the comparison fails.
    chmod(sub.c_str(), 0700);
    // The report takes the place of a/sub/deep.zip, between a.jar and a/x.jar.
    const std::vector<std::string> expected = {
        root + "/B.jar",   root + "/a-b.txt",
        root + "/a.jar",   "unreadable " + sub + ": Permission denied",
        root + "/a/x.jar", root + "/ab.jar",
        root + "/z.jar",   root + "/\xff.jar",
    };
    EXPECT_EQ(expected, events);
}

// Counted through /proc, where Linux lists a process's open descriptors.
TEST_F(DirectoryTreeTest, LeavesNoDescriptorOpen) {
    const fs::path descriptors = "/proc/self/fd";
    if (!fs::is_directory(descriptors)) {
        GTEST_SKIP() << "no /proc/self/fd here";
    }
    const auto openCount = [&descriptors] {
        // Listing the directory opens a descriptor of its own, which is counted before and after
        // alike and so cancels out.
        return std::distance(fs::directory_iterator(descriptors), fs::directory_iterator());
    };
    const auto before = openCount();
    // One complete walk and two roots that cannot be walked, since a descriptor could also be lost
    // on the way out of a failure.
    walkRecording(root);
    walkRecording(root + "/missing");
    walkRecording(root + "/a.jar");
    EXPECT_EQ(before, openCount());
}

}  // namespace
}  // namespace talmo
