// Runs a program from a command line written out by the test, as cmd.exe starts programs,
// so that the runtime's start-up code splits it and expands its wildcard words.
#pragma once

#include <string>

#include "support/run_binary.h"

namespace talmo::testing {

// Runs the program at path with commandLine handed over as it is; out and err hold the
// bytes written, line ends included.
RunResult runCommandLineCapturing(const std::string& path, const std::string& commandLine,
                                  const RunOptions& options = {});

}  // namespace talmo::testing
