// The fixed texts: banner, both usage texts and the expression tutorial.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace talmo {

struct LongOption;

inline constexpr std::size_t REGEX_HELP_LINE_COUNT = 55;
inline constexpr std::size_t LONG_USAGE_LINE_COUNT = 14;
// The long usage ends with two notes on @listfile and #refile, after its option lines.
inline constexpr std::size_t LONG_USAGE_NOTE_LINE_COUNT = 2;

extern const char* const regexHelpLines[REGEX_HELP_LINE_COUNT];
extern const char* const longUsageLines[LONG_USAGE_LINE_COUNT];

// Banner, credit and short usage, for a run without arguments.
void printBanner();
// The option summary shown for a bad option.
void printLongUsage();
// Writes "talmo: PROBLEM" and the option summary to standard error and ends the process with
// status 2.
[[noreturn]] void endWithBadOption(const std::string& problem);
// Writes "talmo: PROBLEM" and the short usage to standard error and ends the process with
// status 2.
[[noreturn]] void endWithShortUsage(const char* problem);
// The synopsis with every letter, each option with its long name, a pointer to -h and the exit
// statuses, on standard output, for --help.
void printOptionHelp(std::span<const LongOption> options);
// The program's name and version on one line of standard output, for --version.
void printVersion();
// Writes the expression tutorial to standard error and ends the process with the status: 1
// when it was asked for, 2 after a bad expression.
[[noreturn]] void endWithRegexHelp(int status);

}  // namespace talmo
