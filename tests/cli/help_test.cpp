/*
 * Pins the texts that the program shows its user, with the stream and exit status that go with
 * them. The tutorial is split over two tables, one with exact texts and one with indentation only,
 * and the tests look their lines up in regexHelpLines by number. Functions that return run under a
 * CapturedConsole. Those that end the process run in the child of a death test, where
 * captureConsoleAtExit has to come first so that the result can be compared with consoleAtExit.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/options.h"
#include "support/captured_console.h"
#include "support/console_at_exit.h"
#include "support/help_texts.h"

namespace talmo {
namespace {

using testing::captureConsoleAtExit;
using testing::CapturedConsole;
using testing::consoleAtExit;

// A help line given word for word, by its line number (counted from 1).
struct ExactLine {
    std::size_t number;
    const char* text;
};

const ExactLine exactHelpLines[] = {
    {1, "The Use of UNIX Regular Expressions\n\n"},
    {8, ".       period      matches any alpha-numeric character\n"},
    {9, "^       caret       matches the beginning of the line\n"},
    {10, "                          grep ^#include\n"},
    {12, "$       dollar      matches the end of the line\n"},
    {13, "                          grep }$\n"},
    {15, "*       asterisk    Repeats any number of the last pattern. Includes\n"},
    {16, "                    zero repetitions.\n"},
    {17, "                          grep  test*\n"},
    {19, "[]      brakets     specifies a set of given characters.\n"},
    {20, "                          grep ^[abcd0123]\n"},
    {23, "-       hyphen      denotes a range of characters.\n"},
    {24, "                          grep [A-Z0-9]$\n"},
    {26, "\\       backslash   removes the special characteristics of a character.\n"},
    {27, "                          grep \\$\n"},
    {29, "NOTE:   When the caret (^) is used as the first character after a left\n"},
    {30, "        square braket, it reverses the meaning of the search.\n"},
    {33, "                grep ^[^A-Z]\n"},
    {36, "\n"},
    {37, "Pattern Segments\n"},
    {42, "\\(      denotes the beginning of a segment.\n"},
    {43, "\\)      denotes the end of a segment.\n"},
    {46, "    \\(.*\\) [A-M]\n"},
    {47, "    \n"},
    {53, "string\n"},
};

// A help line in free wording, by its line number and the blanks it starts with.
struct IndentedLine {
    std::size_t number;
    std::size_t indent;
};

const IndentedLine freeHelpLines[] = {
    {2, 0},   {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {11, 20}, {14, 20},
    {18, 20}, {21, 20}, {22, 20}, {25, 20}, {28, 20}, {31, 16}, {32, 8},  {34, 8},
    {35, 8},  {38, 0},  {39, 0},  {40, 0},  {41, 0},  {44, 0},  {45, 4},  {48, 0},
    {49, 0},  {50, 0},  {51, 0},  {52, 0},  {54, 8},  {55, 0},
};

std::string helpLine(std::size_t number) {
    // Line numbers count from 1 and the array from 0, so a number of 0 would wrap around and read
    // outside the array.
    return regexHelpLines[number - 1];
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test has to come first: for a text shorter than end the subtraction would wrap, and
    // compare throws on a position past the end.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RegexHelpLines, QuotedLinesAreWordForWord) {
    for (const ExactLine& line : exactHelpLines) {
        SCOPED_TRACE(line.number);
        EXPECT_EQ(helpLine(line.number), line.text);
    }
}

TEST(RegexHelpLines, FreeLinesKeepTheirIndentation) {
    // 25 exact lines and 30 free ones make 55, the highest number in the tables. A line added to
    // the tutorial has to be entered in one of them.
    EXPECT_EQ(std::size(exactHelpLines) + std::size(freeHelpLines), REGEX_HELP_LINE_COUNT);
    for (const IndentedLine& line : freeHelpLines) {
        SCOPED_TRACE(line.number);
        const std::string text = helpLine(line.number);
        // The newline is not a blank, so a line of four blanks and a newline would also report an
        // indent of 4. The check after this one rules that out by asking for real text at that
        // column.
        EXPECT_EQ(text.find_first_not_of(' '), line.indent);
        EXPECT_NE(text[line.indent], '\n');
    }
}

TEST(RegexHelpLines, FixedPartsOfFreeLines) {
    EXPECT_TRUE(endsWith(helpLine(7), "These special characters are:\n"));
    EXPECT_NE(helpLine(31).find("[^A-Z]"), std::string::npos);
    // The blank before the newline belongs to the text, so trimming trailing blanks in the help
    // lines fails here.
    EXPECT_TRUE(endsWith(helpLine(51), " \n"));
    EXPECT_EQ(helpLine(54).rfind("        \\(.*\\) ", 0), 0u);
}

TEST(RegexHelpLines, EachTextIsOneLineOfAtMost77Columns) {
    for (std::size_t number = 1; number <= REGEX_HELP_LINE_COUNT; ++number) {
        SCOPED_TRACE(number);
        const std::string text = helpLine(number);
        // An assertion, not an expectation, because back() on an empty string is undefined.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        // The first text ends in two newlines, the title's own and a blank line. One is dropped so
        // that the check for a single newline at the very end fits it too.
        const std::string body = number == 1 ? text.substr(0, text.size() - 1) : text;
        EXPECT_EQ(body.find('\n'), body.size() - 1);
        // The newline takes no column and is left out of the width.
        EXPECT_LE(body.size() - 1, 77u);
    }
}

TEST(EndWithRegexHelpDeathTest, WritesTheLinesToStandardErrorAndEndsWithStatus1) {
    std::string lines;
    for (const char* line : regexHelpLines) {
        lines += line;
    }
    // The status is the caller's argument, here 1. The tutorial goes to standard error, the second
    // argument of consoleAtExit, and standard output stays empty.
    EXPECT_EXIT(
        {
            captureConsoleAtExit();
            endWithRegexHelp(1);
        },
        ::testing::ExitedWithCode(1), ::testing::Eq(consoleAtExit("", lines)));
}

TEST(LongUsage, IsTheFourteenTextsInOrder) {
    std::string joined;
    for (const char* line : longUsageLines) {
        joined += line;
    }
    // The lines are compared twice, first as data and then as printed, so a failure shows whether
    // the texts or the printing changed.
    EXPECT_EQ(joined, testing::expectedLongUsageText());
    CapturedConsole console;
    printLongUsage();
    EXPECT_EQ(console.err(), testing::expectedLongUsageText());
    EXPECT_EQ(console.out(), "");
}

TEST(LongUsageDeathTest, EndWithBadOptionSaysWhatWasWrongBeforeItAndEndsWithStatus2) {
    EXPECT_EXIT(
        {
            captureConsoleAtExit();
            endWithBadOption("unknown option -x");
        },
        ::testing::ExitedWithCode(2),
        ::testing::Eq(
            consoleAtExit("", "talmo: unknown option -x\n" + testing::expectedLongUsageText())));
}

TEST(ShortUsageDeathTest, EndWithShortUsageSaysWhatWasWrongBeforeItAndEndsWithStatus2) {
    // The problem is passed without the program's name; the function puts "talmo: " before it and
    // the usage after it.
    EXPECT_EXIT(
        {
            captureConsoleAtExit();
            endWithShortUsage("no archive named");
        },
        ::testing::ExitedWithCode(2),
        ::testing::Eq(consoleAtExit("",
                                    "talmo: no archive named\n"
                                    "usage:talmo [-<lzfnvi21hau:path] regexp|#refile "
                                    "<zipfile.[zip|exe]|@listfile...>\n\n")));
}

TEST(Banner, IsRevisionCreditAndShortUsageOnStandardError) {
    CapturedConsole console;
    printBanner();
    // The usage lines are the same as those endWithShortUsage writes, but no "talmo: " line comes
    // first, since nothing was wrong.
    EXPECT_EQ(console.err(),
              "TALMO.EXE $Revision:   2.1  $\n"
              "Written by the talmo developers.\n"
              "usage:talmo [-<lzfnvi21hau:path] regexp|#refile "
              "<zipfile.[zip|exe]|@listfile...>\n\n");
    EXPECT_EQ(console.out(), "");
}

TEST(OptionHelp, IsEveryOptionAndAPointerToHOnStandardOutput) {
    CapturedConsole console;
    printOptionHelp(longOptions());
    EXPECT_EQ(console.out(), testing::expectedOptionHelpText());
    EXPECT_EQ(console.err(), "");
}

TEST(Version, IsOneLineWithNameAndVersionOnStandardOutput) {
    CapturedConsole console;
    printVersion();
    // The macro is joined to its neighbours as adjacent string literals, so it must itself be a
    // string literal.
    EXPECT_EQ(console.out(), "talmo " TALMO_VERSION "\n");
    EXPECT_EQ(console.err(), "");
}

}  // namespace
}  // namespace talmo
