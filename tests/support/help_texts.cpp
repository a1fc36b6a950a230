/*
 * Holds the expected help output as literals, apart from the program's own text, so that a change
 * of wording or spacing there has to be repeated here. Two texts are built: the short option
 * summary and the longer one for --help. They share only the notes on @listfile and #refile; the
 * option lines are spelled out separately, because the two differ in layout and in the options
 * they cover.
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

// The leading newline makes the blank line between the options and the notes in the long usage.
// expectedOptionHelpText drops exactly that one character, so without it the "@" of "@listfile"
// would be cut off there.
const char* const notes =
    "\n@listfile may be used to specify a list of files to search\n"
    "#refile may contain a list of regular expressions to use\n";

}  // namespace

// One operand has to be a std::string, since two char pointers cannot be added.
std::string expectedLongUsageText() {
    return std::string(usageAndOptions) + notes;
}

// Begins "usage: talmo" with a space, where the long usage has "usage:talmo"; an exact comparison
// depends on both. It also lists options the other lacks, such as -p, -C, -E and --json.
// Descriptions start after 28 characters: "  -z, --files-with-matches" takes 26 and leaves two
// spaces, while "  -l, --full" takes 12 and needs sixteen. Options without a letter are indented
// by six, which puts their long names under the others. The notes follow "ends the options."
// directly, with no blank line, because substr(1) removes their first newline.
std::string expectedOptionHelpText() {
    return "usage: talmo [-lzfnpvi21CE0crNah] [-u DIR] [-j N] [--OPTION...]\n"
           "             regexp|#refile zipfile[.zip|.exe]|directory|@listfile...\n"
           "\n"
           "  -l, --full                full listing: archive, member, size, date, time\n"
           "  -z, --files-with-matches  list each archive with a selected member, once\n"
           "  -f, --member-names        list only member names\n"
           "  -n, --short-names         list archive base name and extension, and member\n"
           "  -p, --paths               list ARCHIVE:MEMBER, one line per member\n"
           "  -v, --verbose             add size, date and time to -f, -n, -p and -a\n"
           "  -i, --invert-match        select the members that match no expression\n"
           "  -C, --ignore-case         letters match without regard to case\n"
           "  -E, --extended-regexp     the pattern is one extended expression (RE2)\n"
           "  -0, --null                end each listing line with a NUL byte\n"
           "  -2, --offset-092          enter .exe archives at the offset of version 0.92\n"
           "  -1, --offset-102          enter .exe archives at the offset of version 1.02\n"
           "  -c, --central-directory   list from the central directory alone\n"
           "  -r, --recursive           search every file below a directory named\n"
           "  -N, --nested              search archives inside archives, 8 levels deep\n"
           "  -j, --jobs=N              search N archives at once, 1 to 64\n"
           "  -u, --extract=DIR         hand each selected member to pkunzip.exe for DIR\n"
           "  -a, --ask                 with -u, ask before each member\n"
           "  -h, --syntax-help         show the syntax of the expressions\n"
           "      --json                write JSON Lines: members, troubles, a summary\n"
           "      --help                show this help\n"
           "      --version             show the version\n"
           "\n"
           "A letter turns its setting over (-v -v is off); a long option sets it. A long\n"
           "option may be shortened to a prefix that names it alone, and takes its value\n"
           "as --NAME=VALUE or --NAME VALUE. -- ends the options.\n" +
           std::string(notes).substr(1) +
           "Run talmo -h for the syntax of the regular expressions.\n"
           "Exit status: 0 when a member was selected, 1 when none was, 2 on trouble (an\n"
           "archive missing, truncated, damaged or no ZIP; an inner archive not searched;\n"
           "a member not extracted; a usage error), each said on standard error.\n";
}

}  // namespace talmo::testing
