#include "support/run_binary.h"

namespace talmo::testing {

RunResult runTalmo(const std::vector<std::string>& args, const RunOptions& options) {
    return runProgramCapturing(TALMO_BINARY, args, options);
}

}  // namespace talmo::testing
