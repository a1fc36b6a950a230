#include "cli/help.h"

#include <cstdio>

#include "platform/console.h"
#include "search/nesting.h"
#include "search/settings.h"

namespace talmo {

const char* const regexHelpLines[REGEX_HELP_LINE_COUNT] = {
    "The Use of UNIX Regular Expressions\n\n",
    "Regular expressions are a standard feature of the UNIX operating system.\n",
    "They are used to search for, or to replace, text held in files or typed\n",
    "in at the keyboard. The UNIX commands GREP (Global Regular Expression\n",
    "Print) and SUBS (substitute strings) work on text by means of them.\n",
    "The regular expression processor gives a special meaning to certain\n",
    "characters. These special characters are:\n",
    ".       period      matches any alpha-numeric character\n",
    "^       caret       matches the beginning of the line\n",
    "                          grep ^#include\n",
    "                    finds every line that begins with \"#include\"\n",
    "$       dollar      matches the end of the line\n",
    "                          grep }$\n",
    "                    finds every line that ends with a closing brace\n",
    "*       asterisk    Repeats any number of the last pattern. Includes\n",
    "                    zero repetitions.\n",
    "                          grep  test*\n",
    "                    finds the lines that hold test at least once\n",
    "[]      brakets     specifies a set of given characters.\n",
    "                          grep ^[abcd0123]\n",
    "                    finds the lines whose first character is any one\n",
    "                    of the characters between the brackets\n",
    "-       hyphen      denotes a range of characters.\n",
    "                          grep [A-Z0-9]$\n",
    "                    finds the lines that end in a capital letter or a digit\n",
    "\\       backslash   removes the special characteristics of a character.\n",
    "                          grep \\$\n",
    "                    finds the dollar signs in a line of text\n",
    "NOTE:   When the caret (^) is used as the first character after a left\n",
    "        square braket, it reverses the meaning of the search.\n",
    "                grep [^A-Z]$\n",
    "        finds all the lines that do not end with a capital letter\n",
    "                grep ^[^A-Z]\n",
    "        finds all the lines that do not begin with a capital letter; here\n",
    "        the caret serves in both of its meanings\n",
    "\n",
    "Pattern Segments\n",
    "At times it helps to mark off one segment of the search string. In\n",
    "Nomira, for instance, this lets a search pass over the first name, so\n",
    "that it looks at the last name alone: the first name is segmented out\n",
    "of the search.\n",
    "\\(      denotes the beginning of a segment.\n",
    "\\)      denotes the end of a segment.\n",
    "This use is easiest to understand from an example.\n",
    "    To find all the names that begin with the letters A to M:\n",
    "    \\(.*\\) [A-M]\n",
    "    \n",
    "The \".*\" inside the first segment is a powerful construction: it does\n",
    "the same as the DOS \"*\" wild card, since the period followed by the\n",
    "asterisk repeats any character any number of times. The first part of\n",
    "the search is the name as it stands in the file. \n",
    "The expression \"\\(.*\\)\" skips past the first name, so if the search\n",
    "string\n",
    "        \\(.*\\) JOHN\n",
    "were used, MARY JOHNSON would be found, but not JOHN SMITH.\n",
};

const char* const longUsageLines[LONG_USAGE_LINE_COUNT] = {
    "usage:talmo [-<lzfniv21hau:path] regexp|#refile  <zipfile[.zip|.exe]|@listfile...>\n\n",
    "-l:         full listing\n",
    "-z:         list only zip file name\n",
    "-f:         list only file name\n",
    "-i:         list only files/zips that do not match\n",
    "-v:         verbose mode: show stats\n",
    "-2:         check for version 0.92 exe files\n",
    "-1:         check for version 1.02 exe files\n",
    "-h:         help with regular expressions\n",
    "-n:         the name of zip and matching files\n",
    "-u<path>    unzip files to path, use '.' for current dir\n",
    "-a:         ask before inzipping file\n",
    "\n@listfile may be used to specify a list of files to search\n",
    "#refile may contain a list of regular expressions to use\n",
};

std::vector<std::string> moreOptionLines() {
    const std::string depth = std::to_string(NestingLimits{}.depth);
    const std::string most = std::to_string(MAX_SEARCH_THREADS);
    const std::string byDefault = std::to_string(DEFAULT_SEARCH_THREADS);
    return {
        "-C:         letters match without regard to case\n",
        "-E:         regexp is one extended expression (RE2), #refile one per line\n",
        "-p:         list archive:file, one line per file\n",
        "-0:         end each listing line with a NUL byte, not a line end\n",
        "-r:         search every file below a directory named as an archive\n",
        "-N:         search archives inside archives too, " + depth + " levels deep\n",
        "-c:         list from the central directory alone, trusting its records\n",
        "-j<n>       search n archives at once, 1 to " + most + " (default: cores, at most " +
            byDefault + ")\n",
    };
}

namespace {

// Each text is its own write, so a reader sees whole lines however the stream buffers.
void writeLines(std::FILE* stream, const char* const* first, const char* const* last) {
    for (; first != last; ++first) {
        std::fputs(*first, stream);
    }
}

template <std::size_t N>
void writeLines(std::FILE* stream, const char* const (&lines)[N]) {
    writeLines(stream, lines, lines + N);
}

}  // namespace

void printBanner() {
    std::fputs("TALMO.EXE $Revision:   2.1  $\n", console.err);
    std::fputs("Written by the talmo developers.\n", console.err);
    std::fputs(
        "usage:talmo [-<lzfnvi21hau:path] regexp|#refile <zipfile.[zip|exe]|@listfile...>\n\n",
        console.err);
}

void printLongUsage() {
    writeLines(console.err, longUsageLines);
}

void printOptionHelp() {
    const char* const* notes = longUsageLines + LONG_USAGE_LINE_COUNT - LONG_USAGE_NOTE_LINE_COUNT;
    writeLines(console.out, longUsageLines, notes);
    for (const std::string& line : moreOptionLines()) {
        std::fputs(line.c_str(), console.out);
    }
    writeLines(console.out, notes, longUsageLines + LONG_USAGE_LINE_COUNT);
    std::fputs(
        "Run talmo -h for the syntax of the regular expressions.\n"
        "Exit status: 0 when a member was selected, 1 when none was, 2 on trouble (an\n"
        "archive missing, truncated, damaged or no ZIP; an inner archive not searched;\n"
        "a member not extracted), each said on standard error as \"talmo: NAME: WHAT\".\n",
        console.out);
}

void printVersion() {
    std::fputs("talmo " TALMO_VERSION "\n", console.out);
}

void endWithLongUsage() {
    printLongUsage();
    endProcess(1);
}

void endWithRegexHelp() {
    writeLines(console.err, regexHelpLines);
    endProcess(1);
}

}  // namespace talmo
