/*
 * Writes the program's fixed texts and builds the option table of --help from the LongOption
 * entries its caller hands in. The option table and the version go to console.out, while the
 * banner, the usage texts and the tutorial go to console.err and so stay out of a listing that is
 * piped on. The functions whose names begin with endWith write their text first and then end the
 * process through endProcess, so the order of calls inside them matters.
 */
#include "cli/help.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "platform/console.h"

namespace talmo {

// Each string carries its own newlines, because fputs adds none, and a backslash to be shown is
// doubled in the source. The count in the brackets must match the strings: one too many does not
// compile, but one too few leaves a null pointer at the end, which writeLines would hand to fputs.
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

// Written by hand, not built from the LongOption entries as the --help table is, so a changed
// option letter has to be changed here as well. The count has to match here too.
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

namespace {

// Each text is its own write, so a reader sees whole lines however the stream buffers.
void writeLines(std::FILE* stream, const char* const* first, const char* const* last) {
    // last is one past the final string and is never read, so an empty range writes nothing.
    for (; first != last; ++first) {
        std::fputs(*first, stream);
    }
}

// Takes the length from the array's type, so a caller cannot pass a wrong one; a plain pointer
// does not match this overload.
template <std::size_t N>
void writeLines(std::FILE* stream, const char* const (&lines)[N]) {
    writeLines(stream, lines, lines + N);
}

// The short usage of the banner, which also follows a missing archive.
const char* const SHORT_USAGE =
    "usage:talmo [-<lzfnvi21hau:path] regexp|#refile <zipfile.[zip|exe]|@listfile...>\n\n";

// Where the summaries of --help begin, after the letter and the long name.
constexpr std::size_t SUMMARY_COLUMN = 28;

// "  -u, --extract=DIR" and its summary; "      --help" for an option without a letter.
void printOptionLine(const LongOption& option) {
    // A code below 256 is the option's letter itself; a larger one marks an option with a long
    // name only. Both prefixes are six characters wide, so the long names line up.
    std::string line = option.code < 256
                           ? std::string("  -") + static_cast<char>(option.code) + ", "
                           : std::string(6, ' ');
    line += "--";
    line += option.name;
    if (option.value != nullptr) {
        line += '=';
        line += option.value;
    }
    // Pads to the summary column but leaves at least one space and never cuts the name. "  -u,
    // --extract=DIR" has 19 characters, so max(20, 28) pads it to 28; a line of 30 grows to 31 and
    // its summary starts further right.
    line.resize(std::max(line.size() + 1, SUMMARY_COLUMN), ' ');
    line += option.summary;
    line += '\n';
    std::fputs(line.c_str(), console.out);
}

}  // namespace

void printBanner() {
    std::fputs("TALMO.EXE $Revision:   2.1  $\n", console.err);
    std::fputs("Written by the talmo developers.\n", console.err);
    std::fputs(SHORT_USAGE, console.err);
}

void printLongUsage() {
    writeLines(console.err, longUsageLines);
}

// Prints the options in the order of the span and returns, leaving the end of the run to the
// caller.
void printOptionHelp(std::span<const LongOption> options) {
    std::fputs(
        "usage: talmo [-lzfnpvi21CE0crNah] [-u DIR] [-j N] [--OPTION...]\n"
        "             regexp|#refile zipfile[.zip|.exe]|directory|@listfile...\n\n",
        console.out);
    for (const LongOption& option : options) {
        printOptionLine(option);
    }
    // The exit statuses told here are those that exitStatusOf in the driver picks, so the two must
    // change together.
    std::fputs(
        "\nA letter turns its setting over (-v -v is off); a long option sets it. A long\n"
        "option may be shortened to a prefix that names it alone, and takes its value\n"
        "as --NAME=VALUE or --NAME VALUE. -- ends the options.\n"
        "@listfile may be used to specify a list of files to search\n"
        "#refile may contain a list of regular expressions to use\n"
        "Run talmo -h for the syntax of the regular expressions.\n"
        "Exit status: 0 when a member was selected, 1 when none was, 2 on trouble (an\n"
        "archive missing, truncated, damaged or no ZIP; an inner archive not searched;\n"
        "a member not extracted; a usage error), each said on standard error.\n",
        console.out);
}

void printVersion() {
    // TALMO_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    std::fputs("talmo " TALMO_VERSION "\n", console.out);
}

void endWithBadOption(const std::string& problem) {
    // The problem is an argument and not the format, so a percent sign in it is printed as it
    // stands.
    std::fprintf(console.err, "talmo: %s\n", problem.c_str());
    printLongUsage();
    endProcess(2);
}

// runTalmo comes here both when no word is left at all and when only the pattern is, the latter
// after the pattern has compiled.
void endWithShortUsage(const char* problem) {
    std::fprintf(console.err, "talmo: %s\n", problem);
    std::fputs(SHORT_USAGE, console.err);
    endProcess(2);
}

// The status is the caller's choice: a bad pattern passes 2, having written its own error line
// first, so that the reason stands above the tutorial.
void endWithRegexHelp(int status) {
    writeLines(console.err, regexHelpLines);
    endProcess(status);
}

}  // namespace talmo
