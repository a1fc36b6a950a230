// Runs the built talmo binary as a user would, for end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talmo::testing {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;  // as a reader in text mode sees it: CR LF is a line end on Windows
    std::string err;
};

struct RunOptions {
    std::string input;      // what standard input gives
    std::string directory;  // working directory; empty for the test's own
    // Environment changes: a value sets the variable, nullopt removes it. TALMO is
    // removed unless given here, so a developer's own defaults never leak into a test.
    std::map<std::string, std::optional<std::string>> environment;
};

// Runs the program at path with the argument words (argv[0] is added).
RunResult runProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                              const RunOptions& options = {});
// The POSIX shell that tests run command lines with; null where the platform has none.
const char* posixShell();
// Runs a command line with the POSIX shell, in directory when one is given; status -1 where the
// platform has no such shell.
RunResult runShell(const std::string& command, const std::string& directory = "");
// Runs the talmo binary under test.
RunResult runTalmo(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace talmo::testing
