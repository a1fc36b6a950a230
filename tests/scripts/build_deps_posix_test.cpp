// The script that the README's commands and CI run to install what the build needs, run
// with --dry-run against stand-ins for dpkg-query, apt-get and sudo, so that nothing is
// installed: which packages it finds missing and what it would run for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::TempDir;

const std::string SCRIPT = std::string(TALMO_SOURCE_DIR) + "/scripts/build-deps";

class BuildDepsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bash = testing::programOnTestPath("bash");
        if (bash.empty()) {
            GTEST_SKIP() << "needs bash";
        }
        // PATH holds the stand-ins alone, so every tool counts as missing unless dpkg-query
        // says its package is installed.
        standIn("apt-get", "exit 0");
        standIn("sudo", "exit 0");
    }

    // A program of that name on the run's PATH, running the shell text.
    void standIn(const std::string& name, const std::string& body) const {
        const std::string path = bin.write(name, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    // dpkg-query says these packages are installed and no other.
    void installed(const std::string& packages) const {
        standIn("dpkg-query",
                "for p in " + packages +
                    "; do [ \"$3\" = \"$p\" ] && printf 'install ok installed' && exit 0; done; "
                    "exit 1");
    }

    testing::RunResult run(const std::vector<std::string>& words) const {
        RunOptions options;
        options.environment["PATH"] = bin.path();
        std::vector<std::string> args{SCRIPT};
        args.insert(args.end(), words.begin(), words.end());
        return testing::runProgramCapturing(bash, args, options);
    }

    // What a dry run printed, without the sudo in front that a run as another user than root
    // puts there.
    static std::string withoutSudo(std::string text) {
        for (std::size_t at = text.find("sudo "); at != std::string::npos;
             at = text.find("sudo ", at)) {
            text.erase(at, 5);
        }
        return text;
    }

    std::string bash;
    TempDir bin;
};

const std::string UPDATE = "apt-get update\n";
const std::string INSTALL = "env DEBIAN_FRONTEND=noninteractive apt-get install -y ";

TEST_F(BuildDepsTest, InstallsWhatIsMissingOfTheBuildAndOfTheTests) {
    installed("libre2-dev zip");
    const testing::RunResult build = run({"--dry-run"});
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(withoutSudo(build.out),
              UPDATE + INSTALL + "cmake g++ make pkg-config libdeflate-dev libcurl4-openssl-dev\n");
    const testing::RunResult tests = run({"--tests", "--dry-run"});
    EXPECT_EQ(tests.status, 0) << tests.err;
    EXPECT_EQ(withoutSudo(tests.out), UPDATE + INSTALL +
                                          "cmake g++ make pkg-config libdeflate-dev "
                                          "libcurl4-openssl-dev libgtest-dev libgmock-dev unzip "
                                          "python3 bash-completion nginx openssl\n");
    const testing::RunResult ci = run({"--ci", "--tests", "--dry-run"});
    EXPECT_NE(withoutSudo(ci.out).find(" openssl libbenchmark-dev libclang-rt-14-dev "
                                       "clang default-jdk-headless lintian ugrep "
                                       "python3-distributed\n"),
              std::string::npos)
        << ci.out;
}

TEST_F(BuildDepsTest, RunsNothingWhenAllIsThere) {
    installed("cmake g++ make pkg-config libre2-dev libdeflate-dev libcurl4-openssl-dev");
    const testing::RunResult result = run({"--dry-run"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(BuildDepsTest, WithoutAptGetNamesThePackagesAndLetsTheBuildGoOn) {
    std::filesystem::remove(bin.file("apt-get"));
    installed("");
    const testing::RunResult result = run({"--dry-run"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "build-deps: no apt-get here; install by hand the counterparts of: cmake g++ make "
              "pkg-config libre2-dev libdeflate-dev libcurl4-openssl-dev\n");
}

TEST_F(BuildDepsTest, AnUnknownWordIsAUsageError) {
    installed("");
    const testing::RunResult result = run({"--test"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace talmo
