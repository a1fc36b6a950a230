// Lets a death test check both console streams byte for byte: call captureConsoleAtExit()
// first in the death statement, then match the child's standard error with
// ::testing::Eq(consoleAtExit(out, err)).
#pragma once

#include <string>

namespace talmo::testing {

// Points the console at temporary files; when the process ends, what they received is
// written to the real standard error in the form consoleAtExit gives.
void captureConsoleAtExit();
// What a child that wrote out to standard output and err to standard error reports.
std::string consoleAtExit(const std::string& out, const std::string& err);

}  // namespace talmo::testing
