/*
 * Builds the two expected help texts from shared pieces, so a change to the options or the notes
 * changes both expectations. The long usage is the options followed directly by the notes. The
 * option help puts further option lines between the two and adds the closing lines on syntax and
 * exit status.
 */
#include "support/help_texts.h"

namespace talmo::testing {

namespace {

// The long usage up to its notes: the usage line and the design's options.
const char* const usageAndOptions =
    "usage:talmo [-<lzfniv21hau:path] regexp|#refile  <zipfile[.zip|.exe]|@listfile...>\n\n"
    "-l:         full listing\n"
    "-z:         list only zip file name\n"
    "-f:         list only file name\n"
    "-i:         list only files/zips that do not match\n"
    "-v:         verbose mode: show stats\n"
    "-2:         check for version 0.92 exe files\n"
    "-1:         check for version 1.02 exe files\n"
    "-h:         help with regular expressions\n"
    "-n:         the name of zip and matching files\n"
    "-u<path>    unzip files to path, use '.' for current dir\n"
    "-a:         ask before inzipping file\n";

// The leading line end makes the blank line before the notes, since the text placed before them
// already ends its own last line.
const char* const notes =
    "\n@listfile may be used to specify a list of files to search\n"
    "#refile may contain a list of regular expressions to use\n";

}  // namespace

std::string expectedLongUsageText() {
    // The conversion to std::string is needed because two character pointers cannot be added.
    return std::string(usageAndOptions) + notes;
}

std::string expectedOptionHelpText() {
    // The option lines join into one literal at compile time. notes is a pointer and not a
    // literal, so it needs a plus sign on either side; without them the expression does not
    // compile.
    return std::string(usageAndOptions) +
           "-C:         letters match without regard to case\n"
           "-E:         regexp is one extended expression (RE2), #refile one per line\n"
           "-p:         list archive:file, one line per file\n"
           "-0:         end each listing line with a NUL byte, not a line end\n"
           "-r:         search every file below a directory named as an archive\n"
           "-N:         search archives inside archives too, 8 levels deep\n"
           "-c:         list from the central directory alone, trusting its records\n"
           "-j<n>       search n archives at once, 1 to 64 (default: cores, at most 8)\n" +
           notes +
           "Run talmo -h for the syntax of the regular expressions.\n"
           "Exit status: 0 when a member was selected, 1 when none was, 2 on trouble (an\n"
           "archive missing, truncated, damaged or no ZIP; an inner archive not searched;\n"
           "a member not extracted), each said on standard error as \"talmo: NAME: WHAT\".\n";
}

}  // namespace talmo::testing
