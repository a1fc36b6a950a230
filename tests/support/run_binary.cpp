/*
 * Both helpers end in runProgramCapturing; runShell passes its whole command line as the single
 * word after -c.
 */
#include "support/run_binary.h"

namespace talmo::testing {

RunResult runShell(const std::string& command, const std::string& directory) {
    if (posixShell() == nullptr) {
        return {};
    }
    RunOptions options;
    options.directory = directory;
    return runProgramCapturing(posixShell(), {"-c", command}, options);
}

RunResult runTalmo(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgramCapturing(TALMO_BINARY, args, options);
}

}  // namespace talmo::testing
