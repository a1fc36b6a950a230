// The fixed texts: banner, both usage texts and the expression tutorial.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talmo {

inline constexpr std::size_t REGEX_HELP_LINE_COUNT = 55;
inline constexpr std::size_t LONG_USAGE_LINE_COUNT = 14;
// The long usage ends with two notes on @listfile and #refile, after its option lines.
inline constexpr std::size_t LONG_USAGE_NOTE_LINE_COUNT = 2;

extern const char* const regexHelpLines[REGEX_HELP_LINE_COUNT];
extern const char* const longUsageLines[LONG_USAGE_LINE_COUNT];
// The options that the long usage does not name, which --help lists after its own, their
// numbers taken from the limits they name.
std::vector<std::string> moreOptionLines();

// Banner, credit and short usage, for a run without arguments.
void printBanner();
// The option summary shown for a bad option.
void printLongUsage();
// Writes the option summary to standard error and ends the process with status 1.
[[noreturn]] void endWithLongUsage();
// The option summary with every option, a pointer to -h and the exit statuses, on standard
// output, for --help.
void printOptionHelp();
// The program's name and version on one line of standard output, for --version.
void printVersion();
// Writes the expression tutorial to standard error and ends the process with status 1.
[[noreturn]] void endWithRegexHelp();

}  // namespace talmo
