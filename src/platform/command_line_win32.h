// The Windows command line that hands a program its argument words.
#pragma once

#include <string>
#include <vector>

namespace talmo {

// The command line from which the C runtime's start-up code gives back exactly these words
// (the first is the program's own name), whatever blanks, quotes, backslashes or wildcard
// characters they hold.
std::string commandLineOf(const std::vector<std::string>& words);

}  // namespace talmo
