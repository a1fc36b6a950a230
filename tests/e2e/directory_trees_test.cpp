// The built binary with -r: directories named as archives, their files searched as found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::ZipBuilder;

// A path that the walk of a tree joined: on Windows with "\" when the root named holds no
// separator.
std::string joined(const std::string& path) {
    return testing::nativeSeparators(path);
}

std::string archiveOf(const std::string& member) {
    return ZipBuilder().add({.name = member}).withCentralDirectory();
}

// A tree of archives, files that are none, an empty file and a link to an archive outside.
class DirectoryTreeRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("root/a.jar", archiveOf("org/A.class"));
        dir.write("root/lib/b.zip", archiveOf("B.txt"));
        dir.write("root/notes.txt", "no archive");
        // The only member of c.war is itself an archive. Without -N a pattern can find just the
        // name in.jar; with -N the class inside is found as in.jar!/X.class.
        dir.write("root/sub/c.war", ZipBuilder()
                                        .add({.name = "in.jar", .data = archiveOf("X.class")})
                                        .withCentralDirectory());
        // A walk passes over the empty file in silence, while naming it on the command line is an
        // error; the tests below rely on both.
        dir.write("root/sub/empty.bin", "");
        dir.write("outside.zip", archiveOf("Outside.txt"));
        // The overload with an error code does not throw where links cannot be made, so the other
        // tests still run there. The target is relative to the directory of the link, so
        // root/link.zip leads to outside.zip beside root.
        std::error_code failed;
        std::filesystem::create_symlink("../outside.zip", dir.file("root/link.zip"), failed);
        linked = !failed;
    }

    // Runs the binary inside the temporary directory, so arguments and expected paths stay
    // relative. Letters go into the variable TALMO, which is left alone when there are none.
    RunResult talmo(const std::vector<std::string>& args, const std::string& letters = "") {
        RunOptions options;
        options.directory = dir.path();
        if (!letters.empty()) {
            options.environment["TALMO"] = letters;
        }
        return testing::runTalmo(args, options);
    }

    TempDir dir;
    bool linked = false;
};

TEST_F(DirectoryTreeRunTest, EveryArchiveBelowIsSearchedUnderThePathFound) {
    // "$" matches every name, so -z names each archive that has a member. The text file, the empty
    // file and the link add neither a line nor a message.
    const RunResult result = talmo({"-r", "-z", "$", "root"});
    EXPECT_EQ(result.out, joined("root/a.jar\nroot/lib/b.zip\nroot/sub/c.war\n"));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(
        talmo({"-r", "class", "root"}).out,
        joined("root/a.jar") + ":\n\torg/A.class             0  00/\?\?\?/1980  00:00:00\n\n");
}

TEST_F(DirectoryTreeRunTest, WithInnerArchivesInEveryListingMode) {
    EXPECT_EQ(talmo({"-rN", "-f", "class", "root"}).out, "org/A.class\nin.jar!/X.class\n");
    // With -n the directory is dropped and the archive's base name is padded to eight columns
    // before its extension.
    EXPECT_EQ(talmo({"-rN", "-n", "class", "root"}).out,
              "a       .jar:org/A.class\nc       .war:in.jar!/X.class\n");
    // B.txt holds only a small x, so root/lib/b.zip is not named: case counts here.
    EXPECT_EQ(talmo({"-rN", "-z", "X", "root"}).out, joined("root/sub/c.war\n"));
    EXPECT_EQ(talmo({"-rN", "-l", "X", "root"}).out,
              joined("root/sub/c.war") +
                  ":\n\tin.jar!/X.class            0  00/\?\?\?/1980  00:00:00\n\n");
}

TEST_F(DirectoryTreeRunTest, ADirectoryNameWithoutADotIsTheDirectory) {
    RunOptions inRoot;
    inRoot.directory = dir.file("root");
    EXPECT_EQ(testing::runTalmo({"-r", "-z", "$", "lib"}, inRoot).out, joined("lib/b.zip\n"));
    // Now "lib" could mean the directory or lib.zip. With -r the directory still wins; without -r
    // the name is completed to lib.zip.
    dir.write("root/lib.zip", archiveOf("Beside.txt"));
    EXPECT_EQ(testing::runTalmo({"-r", "-z", "$", "lib"}, inRoot).out, joined("lib/b.zip\n"));
    EXPECT_EQ(testing::runTalmo({"-z", "$", "lib"}, inRoot).out, "lib.zip\n");
}

TEST_F(DirectoryTreeRunTest, WithoutTheLetterADirectoryIsNoArchive) {
    // The directory costs an error and status 2, but the archive named after it is still searched.
    const RunResult result = talmo({"-z", "$", "root", "root/a.jar"});
    // A word is shown as given.
    EXPECT_EQ(result.out, "root/a.jar\n");
    EXPECT_EQ(result.err, "talmo: root: Is a directory (use -r to search below it)\n");
    EXPECT_EQ(result.status, 2);
    // Given twice, -r cancels itself, so the directory is refused as if the letter were absent.
    EXPECT_EQ(talmo({"-z", "-r", "-r", "$", "root/sub"}).err,
              "talmo: root/sub: Is a directory (use -r to search below it)\n");
}

TEST_F(DirectoryTreeRunTest, FilesThatAreNoZipArePassedOverButDamageIsSaid) {
    const RunResult sound = talmo({"-r", "-f", "$", "root"});
    EXPECT_EQ(sound.err, "");
    EXPECT_EQ(sound.status, 0);
    // Two bytes short, the archive can still give up the name of its member: cut.txt is listed,
    // and the damage is reported as well.
    const std::string cut = ZipBuilder().add({.name = "cut.txt", .data = "data"}).bytes();
    dir.write("root/sub/cut.zip", cut.substr(0, cut.size() - 2));
    const RunResult damaged = talmo({"-r", "-f", "$", "root"});
    EXPECT_EQ(damaged.out, "org/A.class\nB.txt\nin.jar\ncut.txt\n");
    EXPECT_EQ(damaged.err, "talmo: " + joined("root/sub/cut.zip") + ": truncated\n");
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(talmo({"-f", "$", "root/sub/empty.bin"}).err,
              "talmo: root/sub/empty.bin: not a ZIP archive\n");
}

TEST_F(DirectoryTreeRunTest, ListLinesAndTheEnvironmentToo) {
    // Below a root that holds "/", names are joined with "/" on Windows too.
    dir.write("list", "root/sub\nroot/a.jar\n");
    EXPECT_EQ(talmo({"-r", "-z", "$", "@list"}).out, "root/sub/c.war\nroot/a.jar\n");
    EXPECT_EQ(talmo({"$", "root/lib"}, "rz").out, "root/lib/b.zip\n");
}

TEST_F(DirectoryTreeRunTest, LinksBelowAreNotFollowedButOneNamedIs) {
    if (!linked) {
        GTEST_SKIP() << "no symbolic links here";
    }
    std::error_code failed;
    // This link lies beside root, not below it, so it is reached only when named. The paths found
    // then begin with the link's name, not with its target's.
    std::filesystem::create_directory_symlink("root/lib", dir.file("liblink"), failed);
    ASSERT_FALSE(failed) << failed.message();
    EXPECT_EQ(talmo({"-r", "-f", "Outside", "root"}).out, "");
    EXPECT_EQ(talmo({"-r", "-z", "$", "liblink"}).out, joined("liblink/b.zip\n"));
}

TEST_F(DirectoryTreeRunTest, AnUnreadableDirectoryIsReportedAndTheWalkGoesOn) {
    const std::string locked = dir.file("root/locked");
    // The archive has to be written before the permissions go, since nothing can be created in the
    // directory afterwards.
    dir.write("root/locked/d.zip", archiveOf("D.txt"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const RunResult result = talmo({"-r", "-z", "$", "root"});
    // Permissions come back before any check or skip can leave the test, so that the tree can be
    // read and removed again.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    // A privileged user reads the directory regardless of its mode, and then there is no error to
    // test.
    if (result.out.find("d.zip") != std::string::npos) {
        GTEST_SKIP() << "this user reads directories without permission";
    }
    EXPECT_EQ(result.out, joined("root/a.jar\nroot/lib/b.zip\nroot/sub/c.war\n"));
    EXPECT_EQ(result.err, "talmo: " + joined("root/locked") + ": Permission denied\n");
}

}  // namespace
}  // namespace talmo
