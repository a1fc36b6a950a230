/*
 * Compiles basic expressions with letter case folded and checks the bytes produced, the room they
 * need and the names they match. Folding happens at compile time: a letter becomes a class holding
 * both its cases, and a written class gains the other case of its letters. FoldedCompilation
 * carries one compilation from text to match and keeps the buffers that its pointers refer to. The
 * last test compares random folded expressions with equivalents written out by hand, judged by a
 * separate reference matcher.
 */
#include "match/letter_case.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "match/compiler.h"
#include "match/matcher.h"
#include "support/compiled_form.h"
#include "support/reference_matcher.h"

namespace talmo {
namespace {

using testing::describeCompiled;
using testing::hexBytes;

constexpr std::size_t AREA_SIZE = 4096;

// One folded compilation into an area whose last byte lies boundOffset bytes past its first.
struct FoldedCompilation {
    std::string text;
    std::vector<unsigned char> area;
    // One past the last compiled byte within area, or null when the compilation failed.
    unsigned char* result;
    // Points into text, so it is valid only while this object lives, and a copied object would
    // still point into the original.
    const char* stopAt = nullptr;
    bool isAnchored = false;

    // text and area are declared before result and are therefore ready when the body compiles. The
    // source is copied first because stopAt will point into it and the caller may pass a
    // temporary.
    FoldedCompilation(const std::string& source, std::size_t boundOffset = AREA_SIZE - 1,
                      LetterCase letterCase = LetterCase::folded)
        : text(source), area(boundOffset + 1) {
        result = compileExpression(text.c_str(), area.data(), area.data() + boundOffset, '\0',
                                   &stopAt, &isAnchored, letterCase);
    }

    // A failed compilation gives an empty vector, since both ends of the range are then the start
    // of area.
    std::vector<unsigned char> form() const {
        return std::vector<unsigned char>(area.data(), result == nullptr ? area.data() : result);
    }
    std::size_t stopOffset() const { return static_cast<std::size_t>(stopAt - text.c_str()); }
    int matches(const std::string& name) const {
        // A new state for each call, so no match can depend on what an earlier one left behind.
        MatchState state;
        return findMatch(name.c_str(), area.data(), isAnchored, state);
    }
};

class LetterCaseTest : public ::testing::Test {
  protected:
    void SetUp() override { compileError = 0; }
};

// Both ends of each alphabet are tried, then the codes just outside them.
TEST_F(LetterCaseTest, OnlyAsciiLettersFold) {
    const char* const letters = "AZaz";
    for (const char* p = letters; *p != '\0'; ++p) {
        EXPECT_TRUE(isFoldableLetter(static_cast<unsigned char>(*p))) << *p;
    }
    // The neighbours of the letters, and the high bytes that differ from a letter only in
    // bit 7 or in the case bit.
    const unsigned char others[] = {'@', '[', '`', '{', '0', 0xC1, 0xE1, 0xDA, 0xFA, 0x00};
    for (const unsigned char code : others) {
        EXPECT_FALSE(isFoldableLetter(code)) << static_cast<int>(code);
    }
}

struct FoldedFormCase {
    const char* name;
    const char* source;
    const char* expected;  // hex; a class is its opcode and eight groups of four bitmap bytes
};

// Bitmap bytes 8 to 15 hold "@" to DEL: "A" is byte 8's bit 1, "a" byte 12's.
const FoldedFormCase foldedForms[] = {
    {"LetterBecomesClassOfBothCases", "a",
     "0c 00000000 00000000 02000000 02000000 00000000 00000000 00000000 00000000 1c"},
    {"UpperLetterGivesTheSameClass", "A",
     "0c 00000000 00000000 02000000 02000000 00000000 00000000 00000000 00000000 1c"},
    {"OtherBytesStayLiterals", "1.c",
     "04 31 08 0c 00000000 00000000 08000000 08000000 00000000 00000000 00000000 00000000 1c"},
    {"NeighboursOfLettersStayLiterals", "@`{\\[", "04 40 04 60 04 7b 04 5b 1c"},
    {"EscapedLetterFolds", "\\z",
     "0c 00000000 00000000 00000004 00000004 00000000 00000000 00000000 00000000 1c"},
    {"StarredLetter", "a*",
     "0d 00000000 00000000 02000000 02000000 00000000 00000000 00000000 00000000 1c"},
    {"CountedLetter", "x\\{2\\}",
     "0f 00000000 00000000 00000001 00000001 00000000 00000000 00000000 00000000 02 02 1c"},
    {"RangeFolds", "[a-c]",
     "0c 00000000 00000000 0e000000 0e000000 00000000 00000000 00000000 00000000 1c"},
    {"NegatedClassFoldsFirst", "[^a-z]",
     "0c feffffff ffffffff 010000f8 010000f8 ffffffff ffffffff ffffffff ffffffff 1c"},
    {"RangeAcrossTheCases", "[Y-b]",
     "0c 00000000 00000000 060000fe 07000006 00000000 00000000 00000000 00000000 1c"},
    {"HighBytesDoNotFold", "[\xE9]\xC9",
     "0c 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00020000 04 c9 1c"},
};

// Folding comes before negation. In "[^a-z]" both cases are cleared, so byte 8 keeps only "@" (01)
// and byte 11 only "[" to "_" (f8). The first bitmap byte is fe because a negated class leaves out
// NUL. "[Y-b]" gains y and z from its upper letters and A and B from its lower ones.
TEST_F(LetterCaseTest, FoldedCompiledForms) {
    for (const FoldedFormCase& row : foldedForms) {
        SCOPED_TRACE(row.name);
        const FoldedCompilation compiled(row.source);
        EXPECT_NE(compiled.result, nullptr) << compileErrorText[compileError];
        const std::vector<unsigned char> expected = hexBytes(row.expected);
        // The dumps are compared first because a difference is readable there; the exact bytes
        // follow in case two forms share a dump.
        EXPECT_EQ(describeCompiled(compiled.form()), describeCompiled(expected));
        EXPECT_EQ(compiled.form(), expected);
    }
}

// In exact case the same compiler gives two-byte literals, with "B" kept as 42.
TEST_F(LetterCaseTest, ExactCaseKeepsLiterals) {
    const FoldedCompilation compiled("aB", AREA_SIZE - 1, LetterCase::exact);
    EXPECT_EQ(compiled.form(), hexBytes("04 61 04 42 1c"));
}

// A folded letter takes a class's room: it must fit before bound as a class does, and the
// compilation stops on the letter (or its backslash) that does not fit.
TEST_F(LetterCaseTest, FoldedLetterNeedsTheRoomOfAClass) {
    // "a" takes 33 bytes and an OPC_END at offset 33, yet bound must be at least 34. A literal
    // before it moves this by two, so "1a" fails at 35 and fits at 36. Digits do not grow: "11"
    // ends at offset 4 and fits with bound 5.
    struct RoomCase {
        const char* source;
        std::size_t boundOffset;
        bool fits;
        std::size_t stopOffset;
    };
    const RoomCase cases[] = {
        {"a", 33, false, 0}, {"a", 34, true, 1},    {"1a", 35, false, 1},
        {"1a", 36, true, 2}, {"\\a", 33, false, 0}, {"11", 5, true, 2},
    };
    for (const RoomCase& row : cases) {
        SCOPED_TRACE(std::string(row.source) + " with bound " + std::to_string(row.boundOffset));
        const FoldedCompilation compiled(row.source, row.boundOffset);
        EXPECT_EQ(compiled.result != nullptr, row.fits);
        // Failing and fitting rows alternate and SetUp runs only once, so the 0 also shows that a
        // compilation clears the error of the one before.
        EXPECT_EQ(compileError, row.fits ? 0 : 8);
        EXPECT_EQ(compiled.stopOffset(), row.stopOffset);
    }
}

// Bytes that differ only in the case bit but are not ASCII letters must stay apart: "@" and "`",
// "[" and "{", E9 and C9. "_" matches "[Y-b]" because it lies between Z and a.
TEST_F(LetterCaseTest, FoldedMatches) {
    struct FoldedMatch {
        const char* pattern;
        const char* name;
        int expected;
    };
    const FoldedMatch cases[] = {
        {"readme", "README.md", 1},
        {"readme", "docs/ReadMe", 1},
        {"readme", "read_me", 0},
        {"\\.JPG$", "photo.jpg", 1},
        {"[a-f]", "F", 1},
        {"[a-f]", "G", 0},
        {"[A-F]", "f", 1},
        {"[^a-z]", "a", 0},
        {"[^a-z]", "A", 0},
        {"[^a-z]", "aZ1", 1},
        {"[^A-Z]", "b", 0},
        {"[Y-b]", "y", 1},
        {"[Y-b]", "B", 1},
        {"[Y-b]", "_", 1},
        {"[Y-b]", "c", 0},
        {"[[-`]", "{", 0},
        {"^Ab*C$", "aBbBc", 1},
        {"^Ab*C$", "abd", 0},
        {"x\\{2\\}", "Xx", 1},
        {"x\\{2\\}", "xy", 0},
        {"@", "`", 0},
        {"\\[", "{", 0},
        {"caf\xE9", "CAF\xE9", 1},
        {"caf\xE9", "caf\xC9", 0},
    };
    for (const FoldedMatch& row : cases) {
        SCOPED_TRACE(std::string(row.pattern) + " against " + row.name);
        // The temporary lives until the end of the full expression, so area is still there while
        // the match runs.
        EXPECT_EQ(FoldedCompilation(row.pattern).matches(row.name), row.expected);
    }
}

// A piece of a folded expression, and an unfolded expression written out by hand that
// selects the same names.
struct FoldedPiece {
    const char* folded;
    // Must list both cases itself, because it is compiled exactly. For "[@-A]" that means adding
    // only "a", as "@" has no other case.
    const char* unfolded;
};

const FoldedPiece foldedPieces[] = {
    {"a", "[aA]"},
    {"B", "[bB]"},
    {"z", "[zZ]"},
    {"\\a", "[aA]"},
    {"@", "@"},
    {"`", "`"},
    {"\xE9", "\xE9"},
    {"\xC9", "\xC9"},
    {".", "."},
    {"*", "*"},
    {"$", "$"},
    {"^", "^"},
    {"[ab]", "[abAB]"},
    {"[^a]", "[^aA]"},
    {"[^A-B]", "[^a-bA-B]"},
    {"[Y-b]", "[Y-bA-By-z]"},
    {"[^Y-b]", "[^Y-bA-By-z]"},
    {"[@-A]", "[@-Aa]"},
    {"[\xC9-a]", "[\xC9-`a-z]"},
    {"\\(", "\\("},
    {"\\)", "\\)"},
    {"\\{0,1\\}", "\\{0,1\\}"},
    {"\\{2\\}", "\\{2\\}"},
    {"\\{1,\\}", "\\{1,\\}"},
    {"a*", "[aA]*"},
    {".*", ".*"},
};

// Gives names of 0 to 11 characters, drawn from the letters the pieces use and from neighbours and
// high bytes that must not fold.
std::string randomFoldName(std::mt19937& random) {
    static const char letters[] = {'a', 'A', 'b', 'B', 'y',    'z',
                                   'Z', '@', '`', '_', '\xE9', '\xC9'};
    std::string name(random() % 12, 'a');
    for (char& ch : name) {
        ch = letters[random() % std::size(letters)];
    }
    return name;
}

// The fast matcher on folded expressions against plain backtracking on their unfolded
// equivalents.
TEST_F(LetterCaseTest, AgreesWithUnfoldedEquivalents) {
    // A fixed seed gives the same pieces and names in each run, so a reported mismatch can be
    // reproduced.
    std::mt19937 random(14);
    int compared = 0;
    int matched = 0;
    // Stops after the first round with a failure, since one wrong compilation could otherwise
    // report up to 20 mismatches a round.
    for (int round = 0; round < 4000 && !HasFailure(); ++round) {
        std::string folded;
        std::string unfolded;
        // One to six pieces, appended to both strings in step. Pieces such as "*" or "\\)" take
        // their meaning from what precedes them, so both sides must see the same sequence.
        for (std::size_t count = 1 + random() % 6; count > 0; --count) {
            const FoldedPiece& piece = foldedPieces[random() % std::size(foldedPieces)];
            folded += piece.folded;
            unfolded += piece.unfolded;
        }
        const FoldedCompilation fast(folded);
        // Saved at once because the next compilation overwrites the global compileError.
        const int foldedError = compileError;
        std::vector<unsigned char> plain(AREA_SIZE);
        const bool compiled = compileExpression(unfolded.c_str(), plain.data(), &plain.back(), '\0',
                                                nullptr, nullptr);
        // An unbalanced "\)" fails either way.
        EXPECT_EQ(compileError, foldedError) << folded;
        if (!compiled) {
            continue;
        }
        for (int i = 0; i < 20; ++i) {
            const std::string name = randomFoldName(random);
            const int expected =
                testing::referenceFindMatch(name.c_str(), plain.data(), fast.isAnchored);
            ++compared;
            matched += expected;
            EXPECT_EQ(fast.matches(name), expected)
                << ::testing::PrintToString(folded) << " against "
                << ::testing::PrintToString(name);
        }
    }
    // With matches between a tenth and nine tenths of the comparisons, neither a matcher that
    // refuses everything nor one that accepts everything could pass unnoticed.
    EXPECT_GT(matched, compared / 10);
    EXPECT_LT(matched, compared * 9 / 10);
}

}  // namespace
}  // namespace talmo
