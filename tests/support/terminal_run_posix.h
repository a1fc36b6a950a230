// Runs the built talmo binary on a new pseudo-terminal, for the tests of what a terminal shows.
#pragma once

#include <string>
#include <vector>

namespace talmo::testing {

struct TerminalRun {
    int status = -1;
    std::string shown;  // what the terminal received, standard error included
};

// Runs talmo in the working directory with all three standard streams on a new
// pseudo-terminal in raw mode, so line ends reach the test as written; standard output goes
// to outputFile instead when one is named. The input is typed on the terminal at the start.
TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& directory,
                          const std::string& outputFile = "", const std::string& input = "");

}  // namespace talmo::testing
