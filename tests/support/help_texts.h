// The fixed help texts as a user reads them, written out by hand for the tests that check
// where they are shown.
#pragma once

#include <string>

namespace talmo::testing {

// The option summary, its fourteen texts one after another.
std::string expectedLongUsageText();
// What --help writes: the synopsis, every option with its letter and long name, how the two
// differ, the notes of the option summary, where to read on and the exit statuses.
std::string expectedOptionHelpText();
// The first and the last line of the expression tutorial.
inline constexpr const char* REGEX_HELP_FIRST_LINE = "The Use of UNIX Regular Expressions\n\n";
inline constexpr const char* REGEX_HELP_LAST_LINE =
    "were used, MARY JOHNSON would be found, but not JOHN SMITH.\n";

}  // namespace talmo::testing
