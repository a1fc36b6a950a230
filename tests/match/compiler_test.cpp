/*
 * Runs compileExpression on short texts and checks the bytes it writes, the error number, the
 * place where it stopped and that nothing lands past the bound. Most checks go through Compiled,
 * which gives one compilation its own text and output area; two tables of cases feed it, one for
 * texts that compile and one for texts that fail. The work buffer tests compile into the
 * expression list's shared buffer instead. compileError is a global that the next compilation
 * overwrites, so a test reads it before compiling again. The last test feeds random texts and
 * compares findMatch with a reference matcher on the compiled result.
 */
#include "match/compiler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "match/expression_list.h"
#include "match/matcher.h"
#include "support/compiled_form.h"
#include "support/reference_matcher.h"

namespace talmo {
namespace {

using testing::describeCompiled;
using testing::hexBytes;

constexpr std::size_t AT_END = SIZE_MAX;  // stopAt on the text's NUL
constexpr std::size_t WIDE_BOUND = 511;   // bound as the expression list gives it
constexpr std::size_t GUARD_BYTES = 8;    // checked for writes past bound
constexpr unsigned char GUARD = 0xAA;

// One compilation into a fresh output area whose bytes past bound are guards, from a copy of
// the text of exactly its own size, so that a read past the NUL shows under the sanitizer.
struct Compiled {
    // result points into area and stopAt into text, so a copied Compiled would still point into
    // the buffers of the one it was copied from.
    std::vector<char> text;
    std::vector<unsigned char> area;
    unsigned char* result = nullptr;
    const char* stopAt = nullptr;
    bool anchored = false;

    Compiled(const std::string& source, std::size_t boundOffset, char delimiter = ',')
        : text(source.begin(), source.end()), area(boundOffset + 1 + GUARD_BYTES, GUARD) {
        // The NUL has to be in place before text.data() is taken: it ends the expression, and
        // adding it later could move the buffer that stopAt points into.
        text.push_back('\0');
        result = compileExpression(text.data(), area.data(), area.data() + boundOffset, delimiter,
                                   &stopAt, &anchored);
    }

    std::vector<unsigned char> form() const {
        // result is one past the last byte written, the closing 1c included: "abc" gives area + 7
        // and a form of seven bytes. After a failure the form is empty.
        return std::vector<unsigned char>(area.data(), result == nullptr ? area.data() : result);
    }
    std::size_t stopOffset() const { return static_cast<std::size_t>(stopAt - text.data()); }
    // boundOffset must be the value given to the constructor. The scan starts one past it because
    // the byte on the bound itself may be written.
    bool guardsIntact(std::size_t boundOffset) const {
        for (std::size_t i = boundOffset + 1; i < area.size(); ++i) {
            if (area[i] != GUARD) {
                return false;
            }
        }
        return true;
    }
};

class CompilerTest : public ::testing::Test {
  protected:
    // compileError outlives a test, so a number left by an earlier one could otherwise pass for
    // this test's result.
    void SetUp() override { compileError = 0; }
};

struct FormCase {
    const char* name;
    std::string source;
    // In a class, character c is bit c % 8 of bitmap byte c / 8. 'a' is 97 = 12 * 8 + 1, so
    // "[a-c]" sets bits 1 to 3 of byte 12, the 0e that opens the fourth group. Negated classes
    // begin with fe, not ff: NUL stays outside them, so they cannot match the end of a name.
    const char* expected;  // hex; a class is its opcode and eight groups of four bitmap bytes
    int anchored;
    // Offset in source of the byte that ended the compilation: the delimiter, as in "a$,b" with 2,
    // or AT_END for the NUL.
    std::size_t stopOffset;
    // Rows leave these last two out unless they need them; a row with another delimiter has to
    // spell out the bound as well, since it comes first.
    std::size_t boundOffset = WIDE_BOUND;
    char delimiter = ',';
};

// GoogleTest finds this through the namespace of FormCase and then prints a row by its name
// instead of its raw bytes.
void PrintTo(const FormCase& row, std::ostream* os) {
    *os << row.name;
}

// WithParamInterface adds only the parameter, so the fixture can keep CompilerTest and its SetUp;
// TestWithParam would bring in a second Test base.
class CompiledFormTest : public CompilerTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(CompiledFormTest, WritesTheExpectedBytes) {
    const FormCase& row = GetParam();
    const Compiled compiled(row.source, row.boundOffset, row.delimiter);
    // Fatal, since without a result there is no form to compare; the message gives the compiler's
    // own reason.
    ASSERT_NE(compiled.result, nullptr) << compileErrorText[compileError];
    EXPECT_EQ(compileError, 0);
    const std::vector<unsigned char> expected = hexBytes(row.expected);
    EXPECT_EQ(describeCompiled(compiled.form()), describeCompiled(expected));
    EXPECT_EQ(compiled.form(), expected);
    EXPECT_EQ(compiled.anchored, row.anchored != 0);
    // AT_END is no real offset: it is replaced here by the length of the source, which is where
    // the NUL stands.
    EXPECT_EQ(compiled.stopOffset(), row.stopOffset == AT_END ? row.source.size() : row.stopOffset);
    EXPECT_TRUE(compiled.guardsIntact(row.boundOffset));
}

// Bitmap groups: 00000000 for four empty bytes, ffffffff for four full ones.
const FormCase formCases[] = {
    {"Literals", "abc", "04 61 04 62 04 63 1c", 0, AT_END},
    {"AnchorAnyEos", "^a.c$", "04 61 08 04 63 18 1c", 1, AT_END},
    {"EmptyText", "", "1c", 0, 0},
    {"DelimiterFirst", ",a", "1c", 0, 0},
    {"AnchorAlone", "^", "1c", 1, AT_END},
    {"Star", "a*", "05 61 1c", 0, AT_END},
    {"StarFirst", "*a", "04 2a 04 61 1c", 0, AT_END},
    {"StarAfterAnchor", "^*", "04 2a 1c", 1, AT_END},
    {"StarAfterStar", "a**", "05 61 04 2a 1c", 0, AT_END},
    {"StarredLiteralStar", "a***", "05 61 05 2a 1c", 0, AT_END},
    {"AnyStar", ".*", "09 1c", 0, AT_END},
    {"DollarNotLast", "$a", "04 24 04 61 1c", 0, AT_END},
    {"DollarTwice", "a$$", "04 61 04 24 18 1c", 0, AT_END},
    {"DollarStarred", "$*", "05 24 1c", 0, AT_END},
    {"DollarBeforeDelimiter", "a$,b", "04 61 18 1c", 0, 2},
    {"EscapedDelimiter", "a\\,b", "04 61 04 2c 04 62 1c", 0, AT_END},
    {"EscapedDigit", "a\\1", "04 61 04 31 1c", 0, AT_END},
    {"TrailingBackslash", "a\\", "04 61 04 5c 1c", 0, AT_END},
    {"OtherDelimiter", "a,b;c", "04 61 04 2c 04 62 1c", 0, 3, WIDE_BOUND, ';'},
    {"Range", "[a-c]",
     "0c 00000000 00000000 00000000 0e000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"NegatedRange", "[^a-c]",
     "0c feffffff ffffffff ffffffff f1ffffff ffffffff ffffffff ffffffff ffffffff 1c", 0, AT_END},
    {"BracketFirst", "[]a]",
     "0c 00000000 00000000 00000020 02000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"DashFirst", "[-a]",
     "0c 00000000 00200000 00000000 02000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"DashLast", "[a-]",
     "0c 00000000 00200000 00000000 02000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"NegatedBracketFirst", "[^]a]",
     "0c feffffff ffffffff ffffffdf fdffffff ffffffff ffffffff ffffffff ffffffff 1c", 0, AT_END},
    {"CaretNotFirst", "[a^]",
     "0c 00000000 00000000 00000040 02000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"FallingRange", "[z-a]",
     "0c 00000000 00000000 00000000 02000004 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"ChainedRange", "[a-c-e]",
     "0c 00000000 00000000 00000000 3e000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"RangeOverDelimiter", "[+--]",
     "0c 00000000 00380000 00000000 00000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"DelimiterEndsRange", "[a-,b]",
     "0c 00000000 00100000 00000000 06000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"DelimiterAboveStart", "[+-,]",
     "0c 00000000 00180000 00000000 00000000 00000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"BackslashInClass", "[\\]]",
     "0c 00000000 00000000 00000010 00000000 00000000 00000000 00000000 00000000 04 5d 1c", 0,
     AT_END},
    {"HighByte", "[\xE9]",
     "0c 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00020000 1c", 0, AT_END},
    {"Byte80", "[\x80]",
     "0c 00000000 00000000 00000000 00000000 01000000 00000000 00000000 00000000 1c", 0, AT_END},
    {"NegatedByte80", "[^\x80]",
     "0c feffffff ffffffff ffffffff ffffffff feffffff ffffffff ffffffff ffffffff 1c", 0, AT_END},
    {"RangeFromHighToLow", "[\xE9-a]",
     "0c ffffffff ffffffff ffffffff 03000000 00000000 00000000 00000000 00feffff 1c", 0, AT_END},
    {"RangeWithinHigh", "[\xE9-\xEB]",
     "0c 00000000 00000000 00000000 00000000 00000000 00000000 00000000 000e0000 1c", 0, AT_END},
    {"RangeThroughNul", "[\xFF-\x01]",
     "0c 03000000 00000000 00000000 00000000 00000000 00000000 00000000 00000080 1c", 0, AT_END},
    {"CountExact", "x\\{2\\}", "07 78 02 02 1c", 0, AT_END},
    {"CountAtLeast", "x\\{2,\\}", "07 78 02 ff 1c", 0, AT_END},
    {"CountBetween", "x\\{2,5\\}", "07 78 02 05 1c", 0, AT_END},
    {"CountEmpty", "x\\{\\}", "07 78 00 00 1c", 0, AT_END},
    {"CountAtMost", "x\\{,3\\}", "07 78 00 03 1c", 0, AT_END},
    {"CountCommaOnly", "x\\{,\\}", "07 78 00 ff 1c", 0, AT_END},
    {"Count255", "x\\{255\\}", "07 78 ff ff 1c", 0, AT_END},
    {"CountAny", ".\\{2\\}", "0b 02 02 1c", 0, AT_END},
    {"CountClass", "[ab]\\{1,2\\}",
     "0f 00000000 00000000 00000000 06000000 00000000 00000000 00000000 00000000 01 02 1c", 0,
     AT_END},
    {"CountCommaBeforeDelimiter", "a\\{1,2\\},b", "07 61 01 02 1c", 0, 8},
    {"CountFirst", "\\{2\\}", "04 7b 04 32 04 7d 1c", 0, AT_END},
    {"CountAfterStar", "a*\\{2\\}", "05 61 04 7b 04 32 04 7d 1c", 0, AT_END},
    {"SecondCount", "a\\{2\\}\\{3\\}", "07 61 02 02 04 7b 04 33 04 7d 1c", 0, AT_END},
    {"Group", "\\(a\\)", "10 00 04 61 14 00 1c", 0, AT_END},
    {"NestedGroups", "\\(a\\(b\\)c\\)", "10 00 04 61 10 01 04 62 14 01 04 63 14 00 1c", 0, AT_END},
    {"EightGroups", "\\(\\(\\(\\(\\(\\(\\(\\(",
     "10 00 10 01 10 02 10 03 10 04 10 05 10 06 10 07 1c", 0, AT_END},
    {"GroupLeftOpen", "\\(a", "10 00 04 61 1c", 0, AT_END},
    {"StarAfterGroup", "\\(ab\\)*", "10 00 04 61 04 62 14 00 04 2a 1c", 0, AT_END},
    {"LiteralsJustFit", "abc", "04 61 04 62 04 63 1c", 0, AT_END, 7},
    {"ClassJustFits", "[a]",
     "0c 00000000 00000000 00000000 02000000 00000000 00000000 00000000 00000000 1c", 0, AT_END,
     34},
};

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, CompiledFormTest, ::testing::ValuesIn(formCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct ErrorCase {
    const char* name;
    std::string source;
    int error;
    // Compared as it stands, so AT_END has no meaning here and a stop on the NUL is written as the
    // length, 4 for "[a-c".
    std::size_t stopOffset;
    std::size_t boundOffset = WIDE_BOUND;
    char delimiter = ',';
};

void PrintTo(const ErrorCase& row, std::ostream* os) {
    *os << row.name;
}

class CompileErrorTest : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CompileErrorTest, FailsWithNumberAndStop) {
    const ErrorCase& row = GetParam();
    const Compiled compiled(row.source, row.boundOffset, row.delimiter);
    EXPECT_EQ(compiled.result, nullptr);
    EXPECT_EQ(compileError, row.error);
    EXPECT_EQ(compiled.stopOffset(), row.stopOffset);
    EXPECT_TRUE(compiled.guardsIntact(row.boundOffset));
}

// A syntax fault stops on the byte that shows it: "x\{2,3,4\}" at 6, the second comma. A number
// over 255 is reported only once its digits are read, at the byte after them, and a letter there
// wins: "x\{256a\}" is error 3, not 10. A class that does not fit stops at its "[", so "x[a]"
// gives 1. A missing place for the end byte shows at the end of the text, so "abc" with bound 6
// gives 3.
const ErrorCase errorCases[] = {
    {"DelimiterInClass", "[a,b]", 1, 2},
    {"DelimiterFirstInClass", "[,]", 1, 1},
    {"ClassAtEnd", "[", 1, 1},
    {"NegatedClassAtEnd", "[^", 1, 2},
    {"BracketOnlyMember", "[]", 1, 2},
    {"RangeAtEnd", "[a-", 1, 3},
    {"ClassUnclosed", "[a-c", 1, 4},
    {"CloseWithoutOpen", "a\\)", 2, 2},
    {"CloseAfterClosed", "\\(a\\)\\)", 2, 6},
    {"LetterInCount", "x\\{a\\}", 3, 3},
    {"CountAtEnd", "x\\{2", 3, 4},
    {"CountAtEndAfterComma", "x\\{2,", 3, 5},
    {"DelimiterInCountIsNoDigit", "x\\{1;2\\}", 3, 4, WIDE_BOUND, ';'},
    {"LetterAfterLargeNumber", "x\\{256a\\}", 3, 6},
    {"TwoCommas", "x\\{2,3,4\\}", 4, 6},
    {"TwoCommasNoMaximum", "x\\{2,,\\}", 4, 5},
    {"BackslashNotClosing", "x\\{3\\x", 5, 5},
    {"BackslashAtEnd", "x\\{3,\\", 5, 6},
    {"InvertedRange", "x\\{5,2\\}", 6, 7},
    {"Minimum256", "x\\{256\\}", 10, 6},
    {"ManyDigits", "x\\{99999\\}", 10, 8},
    {"Maximum256", "x\\{1,256\\}", 10, 8},
    {"MinimumTooLargeBeforeComma", "x\\{256,1\\}", 10, 6},
    {"NinthGroup", "\\(\\(\\(\\(\\(\\(\\(\\(\\(", 9, 17},
    {"EndDoesNotFit", "abc", 8, 3, 6},
    {"FourthLiteralOntoBound", "abcd", 8, 4, 7},
    {"ClassDoesNotFit", "[a]", 8, 0, 33},
    {"ClassAfterLiteralDoesNotFit", "x[a]", 8, 1, 34},
    {"NothingFitsAtBound", "", 8, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Examples, CompileErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// What a user is told for each fault, by an expression that has it.
TEST_F(CompilerTest, EachFaultHasItsText) {
    struct Case {
        std::string source;
        std::size_t boundOffset;
        const char* text;
    };
    // In order of error number, 1 to 6 and 8 to 10; only the small bound of 6 makes "abc" fail.
    const Case cases[] = {
        {"[a", WIDE_BOUND, "[, ] mismatch"},
        {"a\\)", WIDE_BOUND, "\\(, \\) mismatch"},
        {"x\\{a\\}", WIDE_BOUND, "\\{ with invalid number"},
        {"x\\{1,2,3\\}", WIDE_BOUND, "\\{ with too many ','"},
        {"x\\{3\\x", WIDE_BOUND, "\\{, \\} mismatch"},
        {"x\\{5,2\\}", WIDE_BOUND, "\\{ inverted range \\}"},
        {"abc", 6, "expression buffer too small"},
        {"\\(\\(\\(\\(\\(\\(\\(\\(\\(", WIDE_BOUND, "too many '\\('"},
        {"x\\{256\\}", WIDE_BOUND, "\\{ range > 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Compiled(c.source, c.boundOffset).result, nullptr);
        EXPECT_STREQ(compileErrorText[compileError], c.text);
    }
    // The loop left compileError at 10, so the text checked next also shows that a successful
    // compilation sets it back to 0.
    EXPECT_NE(Compiled("a", WIDE_BOUND).result, nullptr);
    EXPECT_STREQ(compileErrorText[compileError], "perfect expression");
    // Never raised, as the syntax has no back-references, but its text is kept.
    EXPECT_STREQ(compileErrorText[7], "\\digit undefined");
}

TEST_F(CompilerTest, AnchoredIsToldAlsoOnFailure) {
    // The "^" is taken and reported before the unclosed "[" makes the compilation fail.
    const Compiled failed("^[", WIDE_BOUND);
    EXPECT_EQ(failed.result, nullptr);
    EXPECT_TRUE(failed.anchored);
    const Compiled plain("a", WIDE_BOUND);
    EXPECT_NE(plain.result, nullptr);
    EXPECT_FALSE(plain.anchored);
}

// Three literals fill offsets 0 to 5, and the fourth puts its opcode on 6 and its character on 7,
// the bound. Only the end byte is then refused, as it must lie below the bound. A caller's area
// therefore needs the byte at the bound to be writable.
TEST_F(CompilerTest, ElementMayEndOnBound) {
    const Compiled compiled("abcd", 7);
    EXPECT_EQ(compiled.result, nullptr);
    EXPECT_EQ(compiled.area[6], 0x04);
    EXPECT_EQ(compiled.area[7], 'd');
}

TEST_F(CompilerTest, StopAtIsOptional) {
    unsigned char area[16];
    EXPECT_EQ(compileExpression("ab", area, area + 15, ',', nullptr, nullptr), area + 5);
    // A class needs 33 bytes and the bound is 15. Room is checked before the members are read, so
    // the error is 8 and not the 1 of an unclosed class.
    EXPECT_EQ(compileExpression("[a", area, area + 15, ',', nullptr, nullptr), nullptr);
    EXPECT_EQ(compileError, 8);
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The expression list's own area: its last byte is the bound.
unsigned char* compileIntoWorkBuffer(const std::string& source, const char** stopAt) {
    // stopAt will point into source, so the caller's string has to live until the stop has been
    // compared.
    return compileExpression(source.c_str(), workBuffer, workBuffer + WORK_BUFFER_SIZE - 1, ',',
                             stopAt, nullptr);
}

// 255 literals take 510 bytes, offsets 0 to 509, which leaves 510 for the end byte below the bound
// of 511. The 256th literal still goes in and ends on the bound, so the failure shows only at the
// text's NUL, offset 256.
TEST_F(CompilerTest, WorkBufferHolds255LiteralsButNot256) {
    const std::string fits = repeated("a", 255);
    const char* stop = nullptr;
    EXPECT_EQ(compileIntoWorkBuffer(fits, &stop), workBuffer + 511);
    EXPECT_EQ(workBuffer[509], 'a');
    EXPECT_EQ(workBuffer[510], OPC_END);

    const std::string tooLong = repeated("a", 256);
    EXPECT_EQ(compileIntoWorkBuffer(tooLong, &stop), nullptr);
    EXPECT_EQ(compileError, 8);
    EXPECT_EQ(stop, tooLong.c_str() + 256);
}

TEST_F(CompilerTest, WorkBufferHoldsFifteenClassesButNotSixteen) {
    const std::string fits = repeated("[a]", 15);
    const char* stop = nullptr;
    // Fifteen classes of 33 bytes take 495, and the end byte makes 496. A sixteenth would reach
    // 528, so the compiler stops at its "[", offset 15 * 3 = 45.
    EXPECT_EQ(compileIntoWorkBuffer(fits, &stop), workBuffer + 15 * 33 + 1);

    const std::string tooMany = repeated("[a]", 16);
    EXPECT_EQ(compileIntoWorkBuffer(tooMany, &stop), nullptr);
    EXPECT_EQ(compileError, 8);
    EXPECT_EQ(stop, tooMany.c_str() + 45);
}

// Any byte string either compiles to a well-formed expression inside its area that matches as
// plain backtracking does, or fails with one of the error numbers; nothing is read past the
// text nor written past bound.
TEST_F(CompilerTest, AnyTextCompilesOrFailsCleanly) {
    // Shared by all rounds, so a match must not depend on what an earlier one left in it.
    MatchState state;
    const std::string syntax = "\\[]^$.*{},-()0123456789a";
    // The seed is fixed and the standard defines this generator's output, so a failing round comes
    // back on every run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string source(random() % 24, 'a');
        for (char& ch : source) {
            // About half the bytes come from the syntax, so that groups, counts and classes turn
            // up often; the others are 1 to 255, never NUL, which would end the text early.
            ch = random() % 2 ? syntax[random() % syntax.size()]
                              : static_cast<char>(1 + random() % 255);
        }
        // A quarter of the rounds get a bound of 0 to 39, on both sides of the 34 that a single
        // class with its end byte needs.
        const std::size_t boundOffset = random() % 4 == 0 ? random() % 40 : WIDE_BOUND;
        const Compiled compiled(source, boundOffset);
        SCOPED_TRACE(::testing::PrintToString(source));
        EXPECT_TRUE(compiled.guardsIntact(boundOffset));
        EXPECT_LE(compiled.stopOffset(), source.size());
        if (compiled.result == nullptr) {
            // 7 is the number that has a text but is not raised.
            EXPECT_TRUE(compileError >= 1 && compileError <= 10 && compileError != 7)
                << compileError;
            continue;
        }
        EXPECT_EQ(compileError, 0);
        // Success means the text was read up to its NUL or an unescaped delimiter, not given up in
        // the middle.
        EXPECT_TRUE(compiled.text[compiled.stopOffset()] == '\0' ||
                    compiled.text[compiled.stopOffset()] == ',');
        EXPECT_TRUE(testing::isWellFormed(compiled.form())) << describeCompiled(compiled.form());
        // The two high bytes make classes look up bits in the upper half of the bitmap. Both
        // matchers read the same compiled bytes, so their agreement says nothing about whether the
        // text was translated rightly; the table of forms checks that.
        const char* name = "ab\xE9\x80";
        EXPECT_EQ(findMatch(name, compiled.area.data(), compiled.anchored, state),
                  testing::referenceFindMatch(name, compiled.area.data(), compiled.anchored));
    }
}

}  // namespace
}  // namespace talmo
