/*
 * Runs compiled expressions against names and checks the search, along with the shortcut that can
 * settle some answers without it. Source text is compiled into a byte area and an anchored flag;
 * findMatch takes both with a MatchState, while shortcutOf derives a shortcut from the same two. A
 * negative shortcutAnswer means undecided, and any other value must equal the answer of the
 * search. Tables fix answers by hand, long names exercise the record of failures, and random
 * expressions are compared with a plain backtracking matcher. The MatchState is deliberately
 * reused between calls, so leftovers of one search would show in the next.
 */
#include "match/matcher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "match/compiler.h"
#include "support/reference_matcher.h"

namespace talmo {
namespace {

constexpr std::size_t AREA_SIZE = 4096;

// An expression compiled once, with whether it is anchored; matched in a state that every
// expression of the test shares, so that what one call leaves there is met by the next.
struct Expression {
    std::vector<unsigned char> area = std::vector<unsigned char>(AREA_SIZE);
    bool isAnchored = false;
    // Held by reference, so the shared state must outlive the expression.
    MatchState& state;

    Expression(const std::string& source, MatchState& shared) : state(shared) {
        // The limit passed is the address of the last byte of the area, not one past it; the other
        // calls pass area + AREA_SIZE - 1 for the same reason. The area is sized by its member
        // initializer before this body runs.
        const unsigned char* end = compileExpression(source.c_str(), area.data(), &area.back(),
                                                     '\0', nullptr, &isAnchored);
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed compile is reported here and the test carries on.
        EXPECT_NE(end, nullptr) << source << ": " << compileErrorText[compileError];
    }

    // The answer of the search, which the answer through the expression's shortcut must
    // repeat.
    int matches(const std::string& name) const {
        const int searched = findMatch(name.c_str(), area.data(), isAnchored, state);
        const int settled = shortcutAnswer(shortcutOf(area.data(), isAnchored), name);
        if (settled >= 0) {
            EXPECT_EQ(settled, searched) << "through the shortcut";
        }
        // The answer of the search is returned, so a row checks findMatch directly, and the
        // shortcut by comparison with it.
        return searched;
    }
};

class MatcherTest : public ::testing::Test {
  protected:
    void SetUp() override { compileError = 0; }

    // GoogleTest builds a new fixture for each test, so the state is shared within a test and not
    // between tests.
    MatchState state;
};

struct MatchCase {
    const char* name;
    std::string expression;
    std::string subject;
    int expected;
};

void PrintTo(const MatchCase& row, std::ostream* os) {
    *os << row.name;
}

class MatchExampleTest : public MatcherTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchExampleTest, Answers) {
    const MatchCase& row = GetParam();
    EXPECT_EQ(Expression(row.expression, state).matches(row.subject), row.expected);
}

// Bytes count as unsigned and a class is a set of bytes, not of characters. A range whose start is
// above its end wraps: [\xE9-a] takes F0 and 01 but not "b". In CountedGivesBackToMinimum the
// match of "xxxy" starts at the second x, since two x from the first one leave another x where y
// is needed. The pair rows turn on two bytes that differ just in bit 20 hex, as 41 and 61 do; "@"
// and the grave accent are 40 and 60.
const MatchCase matchCases[] = {
    {"StarTakesRunThenGivesBack", "a*b", "aaab", 1},
    {"AnyBeforeLiteral", ".log$", "x.log", 1},
    {"AnyBeforeLiteralNeedsACharacter", ".log$", "log", 0},
    {"ClassesBeforeLiteral", "[ab].c", "xbyc", 1},
    {"ClassesBeforeLiteralAtTheStart", "[ab].c", "a", 0},
    {"GroupAroundAnyBeforeLiteral", "\\(.\\)c", "ac", 1},
    {"AnchoredAtStart", "^ab", "abx", 1},
    {"AnchoredNotLater", "^ab", "xab", 0},
    {"EosAtEnd", "b$", "ab", 1},
    {"EosNotBeforeEnd", "b$", "abc", 0},
    {"DollarMatchesEmptyName", "$", "", 1},
    {"DollarMatchesAnyName", "$", "abc", 1},
    {"CaretDollarEmptyName", "^$", "", 1},
    {"CaretDollarOtherName", "^$", "a", 0},
    {"EndOnlyMatchesAnything", "", "abc", 1},
    {"EndOnlyMatchesEmptyName", "", "", 1},
    {"StarMatchesEmptyRun", "x*", "abc", 1},
    {"AnyRefusesEndOfName", "a.c", "ac", 0},
    {"AnyMatchesCharacter", "a.c", "abc", 1},
    {"StarZeroTimes", "ab*c", "ac", 1},
    {"StarManyTimes", "ab*c", "abbbc", 1},
    {"CountedRunStopsAtMismatch", "a\\{1,\\}c", "aabc", 0},
    {"CountedAtLeastOne", "a\\{1,\\}c", "aac", 1},
    {"CountAbove127Unsigned", "x\\{1,200\\}z", "xxyz", 0},
    {"CountAbove127Matches", "x\\{1,200\\}z", "xxz", 1},
    {"CountedGivesBackToMinimum", "x\\{1,2\\}y", "xxxy", 1},
    {"CountZero", "x\\{0\\}y", "y", 1},
    {"CountExact", "x\\{2\\}", "xxy", 1},
    {"CountExactMissing", "x\\{2\\}", "xyx", 0},
    {"CountedClass", "[ab]\\{2,3\\}c", "abac", 1},
    {"CountedClassTooShort", "[ab]\\{2,3\\}c", "ac", 0},
    {"CountedAnyAtEnd", ".\\{3\\}$", "abc", 1},
    {"CountedAnyTooShort", ".\\{3\\}$", "ab", 0},
    {"FiveGroupsSteppedOver", "\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)f", "abcdef", 1},
    {"GroupBeforeEos", "\\(a\\)$", "ba", 1},
    {"GroupBeforeEosNotAtEnd", "\\(a\\)$", "ab", 0},
    {"FirstCharacterRetried", "ab", "aab", 1},
    {"FirstCharacterNeverFollowed", "ab", "ba", 0},
    {"LiteralAbsent", "xyz", "abc", 0},
    {"AnchoredStar", "^a*b", "aab", 1},
    {"AnchoredStarNotAtStart", "^a*b", "cab", 0},
    {"ClassOfByte80", "[\x80]", "\x80", 1},
    {"ClassOfByte80NotEndOfName", "[\x80]", "abc", 0},
    {"NegatedNeverEndOfName", "[^a]", "aaa", 0},
    {"NegatedMatchesByte80", "[^a]", "\x80", 1},
    {"NegatedByte80RefusesIt", "[^\x80]", "\x80", 0},
    {"UpperAIsNotC1", "[A]", "\xC1", 0},
    {"UpperAMatchesA", "[A]", "xAy", 1},
    {"DigitsRefuseContinuationBytes", "[0-9]", "\xE4\xB8\xAD", 0},
    {"DigitsMatchDigit", "[0-9]", "a1", 1},
    {"EAcuteIsNotC", "[\xC3\xA9]", "C", 0},
    {"EAcuteIsNotParenthesis", "[\xC3\xA9]", ")", 0},
    {"EAcuteMatchesItsBytes", "[\xC3\xA9]", "caf\xC3\xA9", 1},
    {"HighToLowRangeHigh", "[\xE9-a]", "\xF0", 1},
    {"HighToLowRangeLow", "[\xE9-a]", "\x01", 1},
    {"HighToLowRangeAbove", "[\xE9-a]", "b", 0},
    {"StarredClassRefusesOther", "[ab]*c", "ababd", 0},
    {"TailAtTheEnd", "\\.log$", "dir/a.log", 1},
    {"TailIsTheName", "\\.log$", ".log", 1},
    {"TailLongerThanTheName", "\\.log$", "log", 0},
    {"TailDiffersInTheMiddle", "\\.log$", "a.lOg", 0},
    {"TailNotAtTheEnd", "\\.log$", "a.logs", 0},
    {"WholeName", "^readme$", "readme", 1},
    {"WholeNameLonger", "^readme$", "readme2", 0},
    {"WholeNameLaterInTheName", "^readme$", "xreadme", 0},
    {"TailAfterRepeat", "a*\\.log$", "b.log", 1},
    {"TailAfterRepeatMissing", "a*\\.log$", "aa.lo", 0},
    {"TailAfterAnchoredRepeat", "^a*\\.log$", "b.log", 0},
    {"GroupsAlone", "\\(\\)", "abc", 1},
    {"GroupsBeforeTail", "\\(\\)ab$", "cab", 1},
    // A leading class of one letter in both cases, as -C compiles a letter: the starts are
    // found by either byte.
    {"BothCasesLeadTheUpperCase", "[pP]ar", "xPar", 1},
    {"BothCasesLeadTheLowerCase", "[Pp]ar", "xxpar", 1},
    {"BothCasesLeadRetriedAfterAFalseStart", "[pP]ar", "pPpar", 1},
    {"BothCasesLeadAbsent", "[pP]ar", "qar", 0},
    {"BothCasesLeadAtTheEnd", "[pP]$", "abP", 1},
    {"BothCasesLeadBehindAny", ".[xX]", "X", 0},
    {"BothCasesLeadBehindAnyFound", ".[xX]", "aX", 1},
    {"BothCasesLeadBeforeEnd", "[aA][bB]$", "aBab", 1},
    {"BothCasesLeadNoOtherByte", "[aA]", "Áá!", 0},
    {"AtAndGraveAreAPairToo", "[@`]x", "a`x", 1},
    {"ThreeBytesAreNoPair", "[aAb]c", "bc", 1},
};

INSTANTIATE_TEST_SUITE_P(Examples, MatchExampleTest, ::testing::ValuesIn(matchCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

std::string run(char ch, std::size_t length) {
    return std::string(length, ch);
}

// Names of thousands of bytes, where plain backtracking would not finish for the repeated
// patterns and a bounded "unbounded" count would give the wrong answer.
TEST_F(MatcherTest, LongNames) {
    // Ten repeats over one run of 5000 letters can be split in a huge number of ways, and a name
    // without "b" makes plain backtracking try them all.
    const std::string stars = "a*a*a*a*a*a*a*a*a*a*b";
    const std::string anyStars = ".*.*.*.*.*.*.*.*.*.*b";
    // The three counts take at most 3 * 254 = 762 letters, and the anchor forbids a later start:
    // 762 letters before "b" match and 763 do not.
    const std::string threeCounts = "^a\\{0,254\\}a\\{0,254\\}a\\{0,254\\}b";
    // The rows also fix the meaning of the highest count. 254 is a true upper limit, so
    // ^a\{3,254\}$ refuses 255 letters, while 255 sets no upper limit: ^a\{255\}$ takes 40000
    // letters but still needs at least 255.
    const MatchCase cases[] = {
        {"", stars, run('a', 5000), 0},
        {"", stars, run('a', 5000) + "b", 1},
        {"", stars, run('a', 5000) + "c", 0},
        {"", anyStars, run('a', 5000), 0},
        {"", anyStars, run('a', 2500) + "b" + run('a', 2500), 1},
        {"", "^a*a*a*a*a*$", run('a', 5000) + "b", 0},
        {"", "^a*a*a*a*a*$", run('a', 5000), 1},
        {"", threeCounts, run('a', 762) + "b", 1},
        {"", threeCounts, run('a', 763) + "b", 0},
        {"", "^a\\{0,\\}$", run('a', 40000), 1},
        {"", "^a*$", run('a', 40000), 1},
        {"", "^a\\{0,\\}$", run('a', 40000) + "b", 0},
        {"", "^a\\{255\\}", run('a', 254), 0},
        {"", "^a\\{255\\}$", run('a', 40000), 1},
        {"", "^a\\{3,254\\}$", run('a', 255), 0},
        {"", "^a\\{3,254\\}$", run('a', 254), 1},
        {"", "b.*c.*d", run('b', 3000) + run('c', 3000), 0},
        {"", "b.*c.*d", run('b', 3000) + run('c', 3000) + "d", 1},
    };
    for (const MatchCase& row : cases) {
        // The unnamed rows are told apart by this trace, which gives the size of the subject
        // because printing it could take 40000 bytes.
        SCOPED_TRACE(row.expression + " against " + std::to_string(row.subject.size()) + " bytes");
        EXPECT_EQ(Expression(row.expression, state).matches(row.subject), row.expected);
    }
}

// A bounded run called at ever lower positions meets the failures its earlier calls recorded
// above and must still try the one position below them; the place of "bba" moves through a
// whole word of the failure table, so one of them lies on a word boundary.
TEST_F(MatcherTest, TriesPositionBelowRecordedFailures) {
    // With the place at 140, the first run takes 200 characters and the second fails for the ends
    // 200 to 270. When the first gives one back, the second starts at 199, where just that one end
    // is new, and so on down to 140.
    const Expression expression("^.\\{130,200\\}[ab]\\{0,70\\}bba", state);
    // The places 140 to 203 are 64 in number, the whole word of the table.
    for (std::size_t place = 140; place < 204; ++place) {
        SCOPED_TRACE(place);
        // The name stays 400 bytes long whatever the place, so the position of "bba" is the one
        // thing that changes.
        EXPECT_EQ(expression.matches(run('a', place) + "bba" + run('a', 397 - place)), 1);
    }
    // Without "bba" the recorded failures must lead to a refusal, after the matches above have
    // used the same state.
    EXPECT_EQ(expression.matches(run('a', 400)), 0);
}

// What one call learnt must not leak into the next, on a shorter or a longer name.
TEST_F(MatcherTest, CallsAreIndependent) {
    // Both expressions are compiled once and use the fixture's state, so records made for one are
    // still there when the other is matched.
    const Expression stars("a*a*b", state);
    const Expression tail(".*x$", state);
    // The order of the rows matters: names of 3000 bytes are followed by names of one or two, and
    // a failure is followed by a match of the same expression.
    const MatchCase calls[] = {
        {"", "a*a*b", "aaaa", 0},
        {"", "a*a*b", "aaab", 1},
        {"", "a*a*b", "", 0},
        {"", "a*a*b", "b", 1},
        {"", "a*a*b", run('a', 3000), 0},
        {"", "a*a*b", "ab", 1},
        {"", ".*x$", "xa", 0},
        {"", ".*x$", "ax", 1},
        {"", ".*x$", run('a', 3000), 0},
        {"", ".*x$", "x", 1},
    };
    for (const MatchCase& row : calls) {
        SCOPED_TRACE(row.expression + " against " + row.subject.substr(0, 8));
        // A row picks its compiled expression by the source text; any text other than a*a*b falls
        // to the second one.
        const Expression& expression = row.expression == "a*a*b" ? stars : tail;
        EXPECT_EQ(expression.matches(row.subject), row.expected);
    }
}

// What the compiled forms settle before a search, and the tails they hold.
TEST(ShortcutTest, KindAndTailOfTheCompiledForm) {
    using Kind = MatchShortcut::Kind;
    struct Case {
        const char* expression;
        Kind kind;
        const char* tail;
    };
    // A literal run before a final $ decides alone when nothing but empty groups precedes it, and
    // with the anchor it is the whole name. With other elements before it, as in a*\.log$, the
    // tail is a first test and the search may still be needed. A group mark cuts the tail, so
    // ab\(cd$ keeps just "cd", and one between the literals and $ leaves no tail at all.
    const Case cases[] = {
        {"", Kind::everyName, ""},
        {"^", Kind::everyName, ""},
        {"\\(\\)", Kind::everyName, ""},
        {"$", Kind::tailDecides, ""},
        {"^$", Kind::wholeName, ""},
        {"\\.log$", Kind::tailDecides, ".log"},
        {"\\(\\)\\.log$", Kind::tailDecides, ".log"},
        {"^readme$", Kind::wholeName, "readme"},
        {"a*\\.log$", Kind::tailFirst, ".log"},
        {"[ab]x$", Kind::tailFirst, "x"},
        {"ab\\(cd$", Kind::tailFirst, "cd"},
        {"a\\{2\\}b$", Kind::tailFirst, "b"},
        {"\\(ab\\)$", Kind::search, ""},
        {"x*$", Kind::search, ""},
        {"ab", Kind::search, ""},
        {"^ab", Kind::search, ""},
        {"a*", Kind::search, ""},
        {"ab$c", Kind::search, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        unsigned char area[AREA_SIZE];
        bool isAnchored = false;
        // Fatal, because the area holds no complete form to read if the compile fails.
        ASSERT_NE(
            compileExpression(c.expression, area, area + AREA_SIZE - 1, '\0', nullptr, &isAnchored),
            nullptr);
        const MatchShortcut shortcut = shortcutOf(area, isAnchored);
        EXPECT_EQ(shortcut.kind, c.kind);
        std::string tail;
        for (std::size_t i = 0; i < shortcut.tailLength; ++i) {
            // The tail is held as pairs of an opcode and its character, so character i is at 2 * i
            // + 1: ".log" is read from offsets 1, 3, 5 and 7.
            tail += static_cast<char>(shortcut.tail[2 * i + 1]);
        }
        EXPECT_EQ(tail, c.tail);
    }
}

// Random expressions over a small alphabet, built from pieces that exercise every element kind.
std::string randomExpression(std::mt19937& random) {
    // Pieces are joined without regard to syntax, so a text may fail to compile. "*" is listed
    // twice to be drawn twice as often.
    static const char* const pieces[] = {
        "a",           "b",    "\xE9", "\x80",      ".",       "*",        "*",        "$",
        "^",           "[ab]", "[^a]", "[\xE9-b]",
        "[^\x80\x62]",  // \x62 is "b": a hex escape would take a "b" that followed it
        "[a-\xE9]",    "\\(",  "\\)",  "\\{0,1\\}", "\\{2\\}", "\\{1,\\}", "\\{,2\\}", "\\{0,\\}",
        "\\{3,254\\}", "\\.",  "\\*",  "a*",        ".*",      "[ab]*",    "aa",
    };
    std::string text = random() % 4 == 0 ? "^" : "";
    // One to eight pieces; about a quarter of the texts get a leading "^" and a quarter a closing
    // "$".
    for (std::size_t count = 1 + random() % 8; count > 0; --count) {
        text += pieces[random() % std::size(pieces)];
    }
    return random() % 4 == 0 ? text + "$" : text;
}

std::string randomName(std::mt19937& random) {
    // "." and "*" give the escaped pieces something to match, and the two high bytes would go
    // wrong if char were compared as a signed number.
    static const char letters[] = {'a', 'b', 'c', '.', '*', '\xE9', '\x80'};
    // Zero to twelve characters, so empty names occur too; the "a" filling is overwritten below.
    std::string name(random() % 13, 'a');
    for (char& ch : name) {
        ch = letters[random() % std::size(letters)];
    }
    return name;
}

// Answers of findMatch compared with those of plain backtracking.
struct Comparison {
    int compared = 0;
    int matched = 0;
    int settledCount = 0;  // answers that the shortcut gave without the search
    // One state serves all the expressions of a comparison, so a record left by one of them would
    // spoil the answers of another.
    MatchState state;

    // Compares the answers for one expression over some names, adding a failure for each
    // disagreement; an expression that does not compile is passed over.
    void run(const std::string& source, const std::vector<std::string>& names) {
        unsigned char area[AREA_SIZE];
        bool isAnchored = false;
        if (compileExpression(source.c_str(), area, area + AREA_SIZE - 1, '\0', nullptr,
                              &isAnchored) == nullptr) {
            return;
        }
        const MatchShortcut shortcut = shortcutOf(area, isAnchored);
        for (const std::string& name : names) {
            const int fast = findMatch(name.c_str(), area, isAnchored, state);
            const int plain = testing::referenceFindMatch(name.c_str(), area, isAnchored);
            ++compared;
            // Adding the answer counts the matches, as the reference gives 1 for a match and 0 for
            // none.
            matched += plain;
            // PrintToString escapes bytes such as \xE9, which would be unreadable in the failure
            // text if sent as they are.
            EXPECT_EQ(fast, plain) << ::testing::PrintToString(source) << " against "
                                   << ::testing::PrintToString(name);
            const int settled = shortcutAnswer(shortcut, name);
            settledCount += settled >= 0 ? 1 : 0;
            if (settled >= 0) {
                EXPECT_EQ(settled, plain)
                    << ::testing::PrintToString(source) << " against "
                    << ::testing::PrintToString(name) << " through the shortcut";
            }
        }
    }

    // Enough answers of both kinds for the comparison to say something.
    void expectMeaningful(int leastCompared) const {
        EXPECT_GT(compared, leastCompared);
        EXPECT_GT(matched, compared / 10);
        EXPECT_LT(matched, compared * 9 / 10);
        EXPECT_GT(settledCount, compared / 50);
    }
};

TEST_F(MatcherTest, AgreesWithPlainBacktracking) {
    // The seed is fixed and the standard defines the output of mt19937, so a failing round comes
    // back on the next run. Taking remainders avoids the standard distributions, whose results
    // differ between libraries.
    std::mt19937 random(7);
    Comparison comparison;
    // Stops after the first round with a failure. The count may then fall short, so
    // expectMeaningful can add a failure of its own.
    for (int round = 0; round < 10000 && !HasFailure(); ++round) {
        const std::string source = randomExpression(random);
        std::vector<std::string> names;
        for (int i = 0; i < 25; ++i) {
            names.push_back(randomName(random));
        }
        comparison.run(source, names);
    }
    // The rounds offer at most 10000 * 25 = 250000 answers, so more than 8000 of the expressions
    // must compile.
    comparison.expectMeaningful(200000);
}

// Names longer than a word of the failure table, mostly runs of one letter, against
// expressions with at most two repeated elements so that plain backtracking stays quick.
TEST_F(MatcherTest, AgreesWithPlainBacktrackingOnLongerNames) {
    static const char* const plain[] = {"a", "b", "ab", "ba", "\\(", "[ab]", "$", "a\\{2\\}"};
    static const char* const repeated[] = {"a*",          "b*",           ".*",          "[ab]*",
                                           "a\\{0,70\\}", "[ab]\\{3,\\}", "a\\{1,100\\}"};
    std::mt19937 random(11);
    Comparison comparison;
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        std::string source = random() % 4 == 0 ? "^" : "";
        for (int repeats = 0, count = 1 + static_cast<int>(random() % 6); count > 0; --count) {
            // Once two repeats are in, the condition ends before its draw, and the remaining
            // pieces come from the plain table.
            const bool repeat = repeats < 2 && random() % 2 == 0;
            repeats += repeat ? 1 : 0;
            source += repeat ? repeated[random() % std::size(repeated)]
                             : plain[random() % std::size(plain)];
        }
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            // 60 to 149 characters, on both sides of the word boundaries at 64 and 128.
            std::string name(60 + random() % 90, 'a');
            for (char& ch : name) {
                ch = random() % 10 < 8 ? 'a' : 'b';
            }
            names.push_back(name);
        }
        comparison.run(source, names);
    }
    // At most 400 * 6 = 2400 answers are possible, so at least 334 expressions must compile.
    comparison.expectMeaningful(2000);
}

}  // namespace
}  // namespace talmo
