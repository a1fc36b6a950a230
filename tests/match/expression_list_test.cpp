/*
 * Compiles comma-separated texts into a list of expressions, then checks the bytes kept for the
 * entries and the names the list selects. A text goes through list.compile, which adds to what the
 * list already holds; storedEntries walks the result from the newest entry back, and expectEntries
 * compares it with hex written by hand. Selection runs the entries against a name with a
 * MatchState kept by the fixture. Failures of the compiler show in the global compileError, so the
 * fixtures zero it before a test.
 */
#include "match/expression_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/compiler.h"
#include "support/compiled_form.h"
#include "support/expression_list_entries.h"

namespace talmo {
namespace {

using testing::describeCompiled;
using testing::hexBytes;

class ExpressionListTest : public ::testing::Test {
  protected:
    void SetUp() override { compileError = 0; }
    int isNameSelected(const std::string& name, int invertMatch) const {
        return list.isNameSelected(name, invertMatch, state);
    }

    ExpressionList list;
    // Mutable so that the const helper above can pass it on as an object that may be written to.
    mutable MatchState state;
};

// A stored entry: its compiled bytes (hex when expected, a dump when read) and its flag.
struct StoredEntry {
    std::string bytes;
    int anchored;
};

// Reads the list from the newest entry to the oldest; each copy ends at its OPC_END.
std::vector<StoredEntry> storedEntries(const ExpressionList& list) {
    std::vector<StoredEntry> entries;
    for (const ExpressionEntry* entry = testing::ExpressionListEntries::newest(list);
         entry != nullptr; entry = entry->next) {
        // The length counts the closing OPC_END, so the half-open range includes it: the entry for
        // "a" gives the three bytes 04 61 1c.
        const std::vector<unsigned char> form(
            entry->compiled, entry->compiled + testing::compiledLength(entry->compiled));
        entries.push_back({describeCompiled(form), entry->anchored});
    }
    return entries;
}

void expectEntries(const ExpressionList& list, const std::vector<StoredEntry>& expected) {
    const std::vector<StoredEntry> actual = storedEntries(list);
    // Fatal, because the loop below indexes both vectors by the expected size. It leaves this
    // helper, not the test that called it.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Both sides go through describeCompiled, so a mismatch prints two dumps of the same style
        // instead of a dump against hex.
        EXPECT_EQ(actual[i].bytes, describeCompiled(hexBytes(expected[i].bytes)));
        EXPECT_EQ(actual[i].anchored, expected[i].anchored);
    }
}

struct ListCase {
    const char* name;
    std::vector<const char*> texts;
    std::vector<StoredEntry> expected;  // newest first
};

void PrintTo(const ListCase& row, std::ostream* os) {
    *os << row.name;
}

class StoredListTest : public ExpressionListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(StoredListTest, StoresEachExpression) {
    // The texts share one list and later ones land in front: {"a", "b,c"} leaves c, b, a from
    // newest to oldest.
    for (const char* text : GetParam().texts) {
        EXPECT_EQ(list.compile(text), ListOutcome::stored) << text;
    }
    expectEntries(list, GetParam().expected);
}

// In the forms 04 precedes a literal byte, 07 61 01 02 is "a" taken one to two times, and 1c ends
// the entry. An empty piece before a comma is stored as a bare 1c, but the empty rest after a last
// comma is not stored: "a,,b" gives three entries and "a," gives one.
const ListCase listCases[] = {
    {"EmptyText", {""}, {}},
    {"TwoExpressions", {"a,b"}, {{"04 62 1c", 0}, {"04 61 1c", 0}}},
    {"TrailingComma", {"a,"}, {{"04 61 1c", 0}}},
    {"LeadingComma", {",a"}, {{"04 61 1c", 0}, {"1c", 0}}},
    {"DoubleComma", {"a,,b"}, {{"04 62 1c", 0}, {"1c", 0}, {"04 61 1c", 0}}},
    {"AnchorPerEntry", {"^a,b"}, {{"04 62 1c", 0}, {"04 61 1c", 1}}},
    {"AnchorAfterComma", {"b,^a"}, {{"04 61 1c", 1}, {"04 62 1c", 0}}},
    {"EscapedComma", {"a\\,b"}, {{"04 61 04 2c 04 62 1c", 0}}},
    {"CommaInsideCount", {"a\\{1,2\\},b"}, {{"04 62 1c", 0}, {"07 61 01 02 1c", 0}}},
    {"LinesOfAFile", {"a", "b,c"}, {{"04 63 1c", 0}, {"04 62 1c", 0}, {"04 61 1c", 0}}},
    {"OneText", {"a,b,c"}, {{"04 63 1c", 0}, {"04 62 1c", 0}, {"04 61 1c", 0}}},
};

// GoogleTest builds the test names from the row names, so these must be unique and hold just
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Examples, StoredListTest, ::testing::ValuesIn(listCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct SelectionCase {
    const char* pattern;
    int invertMatch;
    const char* name;
    int selected;
};

TEST_F(ExpressionListTest, SelectsByEveryEntry) {
    // An empty text stores no entry, so it selects nothing, and any name once inverted. The empty
    // first piece of ",a" is an entry that matches every name, which is why xyz is selected
    // without inversion and refused with it.
    const SelectionCase cases[] = {
        {"", 0, "abc", 0},
        {"", 1, "abc", 1},
        {"a,b", 0, "xa", 1},
        {"a,b", 0, "xb", 1},
        {"a,b", 0, "c", 0},
        {",a", 0, "xyz", 1},
        {",a", 1, "xyz", 0},
        {"^a,b", 0, "ax", 1},
        {"^a,b", 0, "xb", 1},
        {"^a,b", 0, "xa", 0},
        {"b,^a", 0, "xb", 1},
        {"b,^a", 0, "xa", 0},
        {"a\\,b", 0, "xa,by", 1},
        {"a\\,b", 0, "ab", 0},
        {"a", 1, "abc", 0},
        {"a", 1, "xyz", 1},
        {"x*,q", 0, "abc", 1},
        // Shortcuts and searches mixed, the searched entry newest, oldest and between: the
        // list runs from the last expression of the text to the first.
        {"\\.log$,a*b", 0, "x.log", 1},
        {"\\.log$,a*b", 0, "xab", 1},
        {"\\.log$,a*b", 0, "x.txt", 0},
        {"a*b,\\.log$", 0, "x.log", 1},
        {"a*b,\\.log$", 0, "aab", 1},
        {"a*b,\\.log$", 1, "q.log", 0},
        {"a*b,$,c*d", 0, "zzz", 1},
        {"a*b,^z$,c*d", 0, "xd", 1},
        {"a*b,^z$,c*d", 0, "z", 1},
        {"a*b,^z$,c*d", 0, "zz", 0},
    };
    for (const SelectionCase& row : cases) {
        SCOPED_TRACE(std::string(row.pattern) + " -i" + std::to_string(row.invertMatch) +
                     " against " + row.name);
        // compile adds to the list, so without this the entries of earlier rows would go on
        // selecting names.
        list.clear();
        ASSERT_EQ(list.compile(row.pattern), ListOutcome::stored);
        EXPECT_EQ(isNameSelected(row.name, row.invertMatch), row.selected);
    }
}

// Pieces are stored as they are compiled: "a" is already in the list when the unclosed class fails
// with code 1, and it stays there.
TEST_F(ExpressionListTest, BadExpressionKeepsThoseBeforeIt) {
    EXPECT_EQ(list.compile("a,[b"), ListOutcome::badExpression);
    EXPECT_EQ(compileError, 1);
    expectEntries(list, {{"04 61 1c", 0}});
}

TEST_F(ExpressionListTest, WorkBufferLimitsOneExpression) {
    const std::string fits(255, 'a');
    EXPECT_EQ(list.compile(fits.c_str()), ListOutcome::stored);
    EXPECT_EQ(isNameSelected(fits, 0), 1);
    EXPECT_EQ(list.compile((fits + "a").c_str()), ListOutcome::badExpression);
    EXPECT_EQ(compileError, 8);
    // The limit applies to one expression, not to the text: two pieces of 255 letters pass where a
    // single one of 256 failed. The list then holds three entries, one from the first call and two
    // from this one.
    EXPECT_EQ(list.compile((fits + "," + fits).c_str()), ListOutcome::stored);
    EXPECT_EQ(storedEntries(list).size(), 3u);
}

// A list compiled with letters folded, as -C compiles it.
class FoldedListTest : public ::testing::Test {
  protected:
    void SetUp() override { compileError = 0; }
    int isNameSelected(const std::string& name) { return list.isNameSelected(name, 0, state); }

    ExpressionList list{LetterCase::folded};
    MatchState state;
};

// A folded letter becomes 0c and a bitmap of 32 bytes, one bit per byte value. "A" is 65, bit 1 of
// byte 8, and "a" is 97, bit 1 of byte 12, hence the two 02 bytes. The digit has no second case
// and stays a literal.
TEST_F(FoldedListTest, StoresALetterAsTheClassOfItsTwoCases) {
    ASSERT_EQ(list.compile("a,1"), ListOutcome::stored);
    expectEntries(list, {{"04 31 1c", 0},
                         {"0c 00 00 00 00 00 00 00 00 02 00 00 00 02 00 00 00"
                          " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1c",
                          0}});
}

TEST_F(FoldedListTest, EveryExpressionOfTheTextFolds) {
    ASSERT_EQ(list.compile("Readme,^SRC/,[a-c]\\.TXT$"), ListOutcome::stored);
    struct Row {
        const char* name;
        int selected;
    };
    const Row rows[] = {
        {"README.md", 1}, {"docs/readme", 1}, {"src/x.c", 1}, {"lib/src/x", 0},
        {"B.txt", 1},     {"d.TXT", 0},       {"REDME", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isNameSelected(row.name), row.selected);
    }
}

TEST_F(FoldedListTest, LongExpressionsFitTheFoldedArea) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        hundred += static_cast<char>('a' + i % 26);
    }
    ASSERT_EQ(list.compile(hundred.c_str()), ListOutcome::stored);
    // Each folded letter takes 33 bytes, the opcode and its bitmap, and OPC_END adds one: 3301
    // bytes for the hundred letters.
    EXPECT_EQ(testing::compiledLength(testing::ExpressionListEntries::newest(list)->compiled),
              100u * 33 + 1);
    std::string upper = hundred;
    for (char& ch : upper) {
        ch = static_cast<char>(ch - 'a' + 'A');
    }
    EXPECT_EQ(isNameSelected("x/" + upper + ".txt"), 1);
    // One letter short, so no match. This must run before the compiles below, whose entries join
    // the same list.
    EXPECT_EQ(isNameSelected(upper.substr(1)), 0);
    // The 255 letters that fit workBuffer exact fit folded, and 263 fill the folded area.
    EXPECT_EQ(list.compile(std::string(255, 'a').c_str()), ListOutcome::stored);
    // 263 letters need 263 * 33 + 1 = 8680 bytes and still fit; one letter more would need 8713
    // and is refused.
    EXPECT_EQ(list.compile(std::string(263, 'B').c_str()), ListOutcome::stored);
    EXPECT_EQ(isNameSelected(std::string(263, 'b')), 1);
    EXPECT_EQ(list.compile(std::string(264, 'a').c_str()), ListOutcome::badExpression);
    EXPECT_EQ(compileError, 8);
}

TEST_F(ExpressionListTest, StoredCopyOutlivesWorkBuffer) {
    const unsigned char form[] = {OPC_CHAR, 'q', OPC_END};
    // The end pointer lies past OPC_END, so the terminator is stored too. The flag is passed
    // separately from the bytes, and it is what makes "xq" fail below.
    EXPECT_EQ(list.store(form, form + sizeof form, true), 1);
    workBuffer[0] = OPC_END;
    expectEntries(list, {{"04 71 1c", 1}});
    EXPECT_EQ(isNameSelected("qx", 0), 1);
    EXPECT_EQ(isNameSelected("xq", 0), 0);
}

TEST_F(ExpressionListTest, ClearEmptiesTheList) {
    ASSERT_EQ(list.compile("a,b"), ListOutcome::stored);
    list.clear();
    EXPECT_EQ(testing::ExpressionListEntries::newest(list), nullptr);
    EXPECT_EQ(isNameSelected("a", 0), 0);
}

}  // namespace
}  // namespace talmo
