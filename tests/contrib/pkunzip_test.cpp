// The shipped unpacker adapter, run as talmo runs it, over archives written by Info-ZIP zip
// and extracted by the real unzip.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/info_zip.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::filesIn;
using testing::MemberFiles;
using testing::readFile;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;

const std::string ADAPTER = std::string(TALMO_SOURCE_DIR) + "/contrib/pkunzip.exe";

// Every name is also matched, as a pattern, by its decoy: a[1]*.txt by a1x.txt, q?.txt by
// qx.txt, and "-x" (as the exclusion marker) by everything.
const MemberFiles MEMBERS = {{"a[1]*.txt", "bracket and star\n"},
                             {"a1x.txt", "decoy 1\n"},
                             {"q?.txt", "question\n"},
                             {"qx.txt", "decoy 2\n"},
                             {"back\\slash.txt", "backslash\n"},
                             {"-x", "dash x\n"},
                             {"sub/deep.txt", "deep\n"},
                             {"sp ace.txt", "space\n"}};

// A directory holding members.zip, written by zip; the adapter runs in it, with its
// standard input a file as in a session whose answers are piped.
class AdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::posixShell() == nullptr) {
            GTEST_SKIP() << "the adapter is a shell script around Info-ZIP unzip";
        }
        ASSERT_FALSE(testing::programOnTestPath("unzip").empty()) << "Info-ZIP unzip is needed";
        ASSERT_FALSE(testing::zipMembers(work, "members.zip", MEMBERS).empty())
            << "Info-ZIP zip is needed";
        std::filesystem::create_directories(work.file("out"));
    }

    RunResult run(const std::string& archive, const std::string& member,
                  const std::string& destination) const {
        RunOptions options;
        options.directory = work.path();
        return testing::runProgramCapturing(ADAPTER, {archive, member, destination}, options);
    }

    TempDir work;
};

TEST_F(AdapterTest, ExtractsExactlyTheNamedMemberUnderItsBaseName) {
    struct Landing {
        const char* member;
        const char* file;
        const char* bytes;
    };
    const Landing landings[] = {{"a[1]*.txt", "a[1]*.txt", "bracket and star\n"},
                                {"q?.txt", "q?.txt", "question\n"},
                                {"back\\slash.txt", "back\\slash.txt", "backslash\n"},
                                {"-x", "-x", "dash x\n"},
                                {"sub/deep.txt", "deep.txt", "deep\n"},
                                {"sp ace.txt", "sp ace.txt", "space\n"}};
    int number = 0;
    for (const Landing& landing : landings) {
        SCOPED_TRACE(landing.member);
        const std::string destination = "out/" + std::to_string(++number);
        EXPECT_EQ(run("members.zip", landing.member, destination).status, 0);
        EXPECT_EQ(filesIn(work.file(destination)),
                  (std::map<std::string, std::string>{{landing.file, landing.bytes}}));
    }
}

TEST_F(AdapterTest, EmptyDestinationIsTheWorkingDirectory) {
    EXPECT_EQ(run("members.zip", "sub/deep.txt", "").status, 0);
    EXPECT_EQ(readFile(work.file("deep.txt")), "deep\n");
}

TEST_F(AdapterTest, WordsThatBeginWithADashAreNames) {
    std::filesystem::copy_file(work.file("members.zip"), work.file("-members.zip"));
    EXPECT_EQ(run("-members.zip", "qx.txt", "-out").status, 0);
    EXPECT_EQ(filesIn(work.file("-out")),
              (std::map<std::string, std::string>{{"qx.txt", "decoy 2\n"}}));
}

TEST_F(AdapterTest, ArchiveNameWithWildcardsIsTakenLiterally) {
    // unzip would take "w[1].zip" as a pattern matching w1.zip, which holds only one.txt.
    std::filesystem::copy_file(work.file("members.zip"), work.file("w[1].zip"));
    ASSERT_FALSE(testing::zipMembers(work, "w1.zip", {{"one.txt", "one\n"}}).empty());
    for (const std::string& archive : {std::string("w[1].zip"), work.file("w[1].zip")}) {
        SCOPED_TRACE(archive);
        std::filesystem::remove_all(work.file("out"));
        EXPECT_EQ(run(archive, "qx.txt", "out").status, 0);
        EXPECT_EQ(filesIn(work.file("out")),
                  (std::map<std::string, std::string>{{"qx.txt", "decoy 2\n"}}));
    }
}

TEST_F(AdapterTest, KeepsAnExistingFileWithoutATerminal) {
    work.write("out/qx.txt", "mine\n");
    // Standard input holds a "y" meant for talmo's next question, not for unzip's.
    RunOptions options;
    options.directory = work.path();
    options.input = "y\n";
    testing::runProgramCapturing(ADAPTER, {"members.zip", "qx.txt", "out"}, options);
    EXPECT_EQ(readFile(work.file("out/qx.txt")), "mine\n");
}

TEST_F(AdapterTest, SaysSoWhenUnzipIsMissing) {
    RunOptions options;
    options.directory = work.path();
    options.environment["PATH"] = work.file("out");
    const RunResult result =
        testing::runProgramCapturing(ADAPTER, {"members.zip", "qx.txt", "out"}, options);
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.err,
              "pkunzip.exe: cannot extract: Info-ZIP unzip is not installed (no \"unzip\" on "
              "PATH)\n");
    EXPECT_TRUE(filesIn(work.file("out")).empty());
}

TEST_F(AdapterTest, WantsThreeWords) {
    const RunResult result = testing::runProgramCapturing(ADAPTER, {"members.zip", "qx.txt"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "usage: pkunzip.exe archive member destination\n");
}

}  // namespace
}  // namespace talmo
