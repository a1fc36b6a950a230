// The adapter's temporary link to an archive whose name holds wildcard characters, removed
// also when a signal ends the adapter: a POSIX shell runs no EXIT trap then.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/info_zip.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::TempDir;

struct SignalCase {
    const char* name;  // as kill takes it
    int number;
};

void PrintTo(const SignalCase& signal, std::ostream* os) {
    *os << signal.name;
}

class AdapterSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(AdapterSignalTest, RemovesTheLinkToTheArchive) {
    const SignalCase& signal = GetParam();
    struct sigaction inherited {};
    sigaction(signal.number, nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN) {
        GTEST_SKIP() << "the adapter inherits " << signal.name
                     << " ignored, and a shell cannot trap a signal ignored on entry";
    }
    const TempDir work;
    const TempDir standIn;
    const TempDir temporary;  // where the adapter makes its link
    work.write("w[1].zip", "");
    // This unzip finds every member and, asked to extract one, signals the adapter.
    testing::writeScript(standIn.file("unzip"), std::string("case $1 in -qql) echo listed ;; ") +
                                                    "*) kill -" + signal.name +
                                                    " \"$PPID\" ;; esac\n");
    RunOptions options;
    options.directory = work.path();
    options.environment["TMPDIR"] = temporary.path();
    options.environment["PATH"] = standIn.path() + ":" + std::getenv("PATH");
    const testing::RunResult result = testing::runProgramCapturing(
        testing::adapterScript(), {"w[1].zip", "qx.txt", "out"}, options);
    EXPECT_EQ(result.status, -1) << "the adapter went on after the signal: " << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

INSTANTIATE_TEST_SUITE_P(Signals, AdapterSignalTest,
                         ::testing::Values(SignalCase{"HUP", SIGHUP}, SignalCase{"INT", SIGINT},
                                           SignalCase{"TERM", SIGTERM}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace talmo
