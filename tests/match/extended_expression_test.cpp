/*
 * Compiles extended expressions and checks what they match, the errors they give and their use
 * from several threads. Each test compiles through compileExtendedExpression and then asks the
 * resulting object about names, which may be UTF-8 or plain bytes. A table covers chosen cases,
 * and a random comparison with Python's re covers combinations nobody wrote down. Only the first
 * test runs without RE2; the fixture skips the others.
 */
#include "match/extended_expression.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/python_re.h"
#include "support/re2_build.h"

namespace talmo {
namespace {

using testing::builtWithRe2;

// The expression, which the test expects to compile.
std::unique_ptr<const ExtendedExpression> compiled(const std::string& text,
                                                   LetterCase letterCase = LetterCase::exact) {
    ExtendedCompilation result = compileExtendedExpression(text, letterCase);
    // EXPECT records the failure but does not return, so a caller gets a null pointer for an
    // expression that failed and must test it before use.
    EXPECT_EQ(result.outcome, ExtendedOutcome::compiled) << text << ": " << result.error;
    return std::move(result.expression);
}

// This is a plain TEST, outside the fixture that skips, because the build without RE2 has an
// outcome of its own to check: unavailable, no expression and a fixed message.
TEST(ExtendedBuildTest, CompilesOnlyWithRe2) {
    const ExtendedCompilation result = compileExtendedExpression("a|b", LetterCase::exact);
    if (builtWithRe2) {
        EXPECT_EQ(result.outcome, ExtendedOutcome::compiled);
        EXPECT_NE(result.expression, nullptr);
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_EQ(result.outcome, ExtendedOutcome::unavailable);
        EXPECT_EQ(result.expression, nullptr);
        EXPECT_EQ(result.error,
                  "extended expressions (-E) are not available in this build of talmo");
    }
}

class ExtendedExpressionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!builtWithRe2) {
            GTEST_SKIP() << "built without RE2";
        }
    }
};

// One compilation and one match: expression is compiled under letterCase and asked about subject.
struct ExtendedCase {
    const char* name;
    // A std::string rather than a pointer, as is subject, so the bytes are handed on with their
    // length.
    std::string expression;
    LetterCase letterCase;
    std::string subject;
    bool expected;
};

void PrintTo(const ExtendedCase& row, std::ostream* os) {
    *os << row.name;
}

// The fixture comes first as a base so that its SetUp, and with it the skip, applies to each row
// of the table.
class ExtendedMatchTest : public ExtendedExpressionTest,
                          public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(ExtendedMatchTest, Answers) {
    const ExtendedCase& row = GetParam();
    const auto expression = compiled(row.expression, row.letterCase);
    // The match below dereferences the pointer, so a row that fails to compile must stop here.
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->matches(row.subject), row.expected);
}

constexpr LetterCase exact = LetterCase::exact;
constexpr LetterCase folded = LetterCase::folded;

// A subject that is valid UTF-8 is matched by characters, any other by bytes. So "^caf.$" takes
// the two bytes C3 A9 as one character, while "^r.sum$" refuses two 82 bytes. Overlong forms,
// surrogates and cut sequences count as invalid. If the expression itself is not UTF-8, bytes are
// used even for a valid subject: "^.\x82$" matches C3 82. Folding can cross from ASCII, as the
// Kelvin sign folds to k and the long s to s.
const ExtendedCase extendedCases[] = {
    {"LiteralAnywhere", "log", exact, "logs/a.txt", true},
    {"LiteralAbsent", "log", exact, "lo.g", false},
    {"EndAnchor", "\\.log$", exact, "a.log", true},
    {"EndAnchorNotBeforeEnd", "\\.log$", exact, "a.log.gz", false},
    {"StartAnchor", "^src/", exact, "src/a.c", true},
    {"StartAnchorNotLater", "^src/", exact, "lib/src/a.c", false},
    {"AlternationInGroup", "\\.(md|txt)$", exact, "a.txt", true},
    {"AlternationNeither", "\\.(md|txt)$", exact, "a.mdx", false},
    {"AnchorsBelongToTheirBranch", "^a|b$", exact, "xb", true},
    {"PlusNeedsOne", "docs/.+", exact, "docs/", false},
    {"PlusTakesOne", "docs/.+", exact, "docs/a", true},
    {"OptionalAbsent", "\\.txt?$", exact, "a.tx", true},
    {"CountWithin", "^a{2,3}$", exact, "aaa", true},
    {"CountAbove", "^a{2,3}$", exact, "aaaa", false},
    {"Digits", "v\\d+\\.", exact, "lib/v12.so", true},
    {"DigitMissing", "v\\d", exact, "vx", false},
    {"NegatedClass", "^[^/]+$", exact, "top.txt", true},
    {"NegatedClassRefusesSlash", "^[^/]+$", exact, "a/b", false},
    {"CommaIsAnOrdinaryCharacter", "a,b", exact, "x/a,b", true},
    {"CommaSplitsNothing", "a,b", exact, "b", false},
    {"EmptyMatchesEmptyName", "", exact, "", true},
    {"DotMatchesLineEnd", "^a.b$", exact, "a\nb", true},
    {"DotIsOneUtf8Character", "^caf.$", exact, "caf\xC3\xA9", true},
    {"DotIsNoByteOfUtf8", "^caf..$", exact, "caf\xC3\xA9", false},
    {"DotTakesFourBytes", "^.$", exact, "\xF0\x9F\x98\x80", true},
    {"NegatedClassTakesWholeCharacter", "^[^a]$", exact, "\xC3\xA9", true},
    {"Utf8InExpression", "caf\xC3\xA9\\.", exact, "docs/caf\xC3\xA9.txt", true},
    {"CharacterAboveLatin1", "\\x{263A}", exact, "\xE2\x98\xBA", true},
    {"Cp437LiteralBeforeByte", "caf", exact, "caf\x82", true},
    {"Cp437DotIsOneByte", "r.sum", exact, "r\x82sum", true},
    {"Cp437Anchored", "^r.sum$", exact, "r\x82sum", true},
    {"Cp437TwoBytesAreTwoCharacters", "^r.sum$", exact, "r\x82\x82sum", false},
    {"Cp437ByteEscape", "caf\\x{82}$", exact, "caf\x82", true},
    {"OverlongFormIsBytes", "^..$", exact, "\xC0\xAF", true},
    {"SurrogateIsBytes", "^...$", exact, "\xED\xA0\x80", true},
    {"CutSequenceIsBytes", "^caf.$", exact, "caf\xC3", true},
    {"AboveLatin1StillFindsAsciiInCp437", "\\x{263A}|caf", exact, "caf\x82", true},
    {"ExpressionNotUtf8MatchesBytes", "caf\x82", exact, "caf\x82.txt", true},
    {"ExpressionNotUtf8DotIsOneByte", "^.\x82$", exact, "\xC3\x82", true},
    {"RequiredStringInOtherCase", "Parser", exact, "src/parser.c", false},
    {"RequiredStringInItsCase", "Parser", exact, "src/Parser.c", true},
    {"RequiredStringAtTheEnd", "\\.log$", exact, "x.log", true},
    {"RequiredStringLongerThanName", "abc", exact, "ab", false},
    {"EitherRequiredString", "\\.(md|txt)$", exact, "a.md", true},
    {"KelvinSignWrittenOut", "x\xE2\x84\xAAyz", exact, "x\xE2\x84\xAAyz", true},
    {"KelvinSignEscaped", "x\\x{212A}yz", exact, "x\xE2\x84\xAAyz", true},
    {"OctalEscapeInCp437Name", "caf\\351", exact, "caf\xE9", true},
    {"InlineFoldingFlag", "(?i)kelvin", exact,
     "\xE2\x84\xAA"
     "ELVIN",
     true},
    {"ExactCaseDiffers", "readme", exact, "README.md", false},
    {"FoldedAscii", "readme", folded, "README.md", true},
    {"FoldedRange", "^[a-f]$", folded, "F", true},
    {"FoldedNegatedClass", "[^a-z]", folded, "aA", false},
    {"FoldedUtf8", "caf\xC3\xA9", folded, "CAF\xC3\x89", true},
    {"FoldedCp437Name", "CAF", folded, "caf\x82", true},
    {"FoldedKelvinSign", "kelvin", folded,
     "\xE2\x84\xAA"
     "elvin",
     true},
    // Folded, the required strings are looked for without regard to case, but not where a
    // letter folds beyond ASCII.
    {"FoldedRequiredStringInOtherCase", "\\.LOG$", folded, "A.log", true},
    {"FoldedRequiredStringAbsent", "\\.log$", folded, "a.lo", false},
    {"FoldedKelvinSignAfterOthers", "pack\\.", folded, "pac\xE2\x84\xAA.x", true},
    {"FoldedLongS", "best\\.", folded, "be\xC5\xBFt.txt", true},
};

// The row's name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Examples, ExtendedMatchTest, ::testing::ValuesIn(extendedCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The reasons are compared whole, so an RE2 that words a message differently fails here although
// the expression is still refused.
TEST_F(ExtendedExpressionTest, BadExpressionsGiveRe2sReason) {
    struct BadCase {
        std::string text;
        const char* reason;
    };
    const BadCase cases[] = {
        {"(a", "missing ): (a"},
        {"a)", "unexpected ): a)"},
        {"[a", "missing ]: [a"},
        {"a**", "bad repetition operator: **"},
        {"*a", "no argument for repetition operator: *"},
        {"a{1001}", "invalid repetition size: {1001}"},
        {"\\8", "invalid escape sequence: \\8"},
        {"(?<n>a)", "invalid perl operator: (?<"},
        {"\\", "trailing \\"},
        // Not UTF-8, so read as bytes: the reason is the one for those bytes.
        {"caf\x82(", "missing ): caf\x82("},
    };
    for (const BadCase& row : cases) {
        SCOPED_TRACE(row.text);
        // Folding must change neither the refusal nor the quoted text, which keeps the case in
        // which it was written.
        for (const LetterCase letterCase : {exact, folded}) {
            const ExtendedCompilation result = compileExtendedExpression(row.text, letterCase);
            EXPECT_EQ(result.outcome, ExtendedOutcome::badExpression);
            EXPECT_EQ(result.expression, nullptr);
            EXPECT_EQ(result.error, row.reason);
        }
    }
}

// One compiled expression, matched from eight threads at once (run under ThreadSanitizer
// with TALMO_SANITIZERS=thread).
TEST_F(ExtendedExpressionTest, MatchesFromManyThreadsAtOnce) {
    // One branch is tied to the end and one to the start, so "r\x82sum" matches while "x/r\x82sum"
    // does not. The names mix valid UTF-8 with plain bytes, so the threads share both ways of
    // matching.
    const auto expression = compiled("\\.(md|txt)$|^r.sum");
    ASSERT_NE(expression, nullptr);
    struct Expected {
        const char* name;
        bool matches;
    };
    const Expected names[] = {
        {"docs/a.md", true}, {"a.txt", true},        {"a.tx", false},
        {"r\x82sum", true},  {"r\xC3\xA9sum", true}, {"x/r\x82sum", false},
    };
    // Atomic because all threads add to it. They only count mismatches, and the single check comes
    // after they have finished.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambda captures by reference, so expression, names and wrong must outlive the
        // threads; the joins below make sure of that.
        threads.emplace_back([&] {
            // Eight threads with 2000 rounds over six names make 96000 matches on the one object.
            for (int round = 0; round < 2000; ++round) {
                for (const Expected& row : names) {
                    wrong += expression->matches(row.name) != row.matches ? 1 : 0;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// Python's re serves as an independent judge: random expressions are asked about the same names on
// both sides, and each pair of answers must agree.
TEST_F(ExtendedExpressionTest, AgreesWithPythonRe) {
    if (!testing::pythonAvailable()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::vector<std::string> names = testing::differentialNames();
    std::vector<testing::RePattern> patterns;
    // The fixed seed makes the grammar start from the same point in each run, so a failure can be
    // repeated.
    testing::ExpressionGrammar grammar(20240614);
    for (int i = 0; i < 400; ++i) {
        // Every third expression is folded, starting with the first: 134 of the 400.
        patterns.push_back({grammar.expression(), i % 3 == 0 ? folded : exact});
    }
    // All patterns go to Python in one call. The answers come back in the order of the patterns,
    // one string for each, with one character for each name.
    const std::vector<std::string> answers = testing::pythonReAnswers(names, patterns);
    ASSERT_EQ(answers.size(), patterns.size());

    int matched = 0;
    int compared = 0;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const testing::RePattern& pattern = patterns[p];
        SCOPED_TRACE(::testing::PrintToString(pattern.text) +
                     (pattern.letterCase == folded ? " folded" : ""));
        const std::string& line = answers[p];
        // The inner loop reads line[i] for each name, so a line of another length would be read
        // out of step or past its end.
        ASSERT_EQ(line.size(), names.size()) << line;
        const auto expression = compiled(pattern.text, pattern.letterCase);
        ASSERT_NE(expression, nullptr);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool expected = line[i] == '1';
            // A mismatch is reported and the loop goes on, so one run shows all names on which a
            // pattern differs.
            EXPECT_EQ(expression->matches(names[i]), expected)
                << "against " << ::testing::PrintToString(names[i]);
            matched += expected ? 1 : 0;
            ++compared;
        }
    }
    // Agreement means little if nearly all answers are the same. Matches must make up more than a
    // tenth and less than nine tenths of the comparisons, or the grammar and names no longer test
    // much.
    EXPECT_GT(matched, compared / 10);
    EXPECT_LT(matched, compared * 9 / 10);
}

}  // namespace
}  // namespace talmo
