/*
 * Builds lists of compiled extended expressions and checks that a name is selected when at least
 * one of them matches, with the answer reversed under inversion. Each expression is compiled on
 * its own and then moved into the list, which owns it from there. Matching needs RE2, so the
 * fixture skips its tests in a build without it.
 */
#include "match/extended_expression_list.h"

#include <gtest/gtest.h>

#include <string>

#include "support/re2_build.h"

namespace talmo {
namespace {

// A list of the expressions, each of which the test expects to compile.
ExtendedExpressionList listOf(std::initializer_list<const char*> texts) {
    ExtendedExpressionList list;
    for (const char* text : texts) {
        ExtendedCompilation result = compileExtendedExpression(text, LetterCase::exact);
        EXPECT_EQ(result.outcome, ExtendedOutcome::compiled) << text << ": " << result.error;
        // The expression can only be moved, so result no longer holds it after this line.
        list.add(std::move(result.expression));
    }
    return list;
}

class ExtendedExpressionListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test here has to ask about
        // RE2 itself.
        if (!testing::builtWithRe2) {
            GTEST_SKIP() << "built without RE2";
        }
    }
    int selects(const ExtendedExpressionList& list, const std::string& name, int invertMatch) {
        return list.isNameSelected(name, invertMatch, state);
    }

    MatchState state;
};

TEST_F(ExtendedExpressionListTest, EmptyListSelectsNothingOrWithInversionEverything) {
    const ExtendedExpressionList list;
    EXPECT_EQ(selects(list, "a", 0), 0);
    EXPECT_EQ(selects(list, "", 0), 0);
    EXPECT_EQ(selects(list, "a", 1), 1);
}

TEST_F(ExtendedExpressionListTest, SelectsWhatAnyExpressionMatches) {
    // "src/a.md" matches both expressions and is still plainly selected, so inversion must negate
    // the answer of the whole list, not of each expression.
    const ExtendedExpressionList list = listOf({"\\.md$", "^src/"});
    struct Row {
        const char* name;
        int selected;
        int selectedInverted;
    };
    const Row rows[] = {
        {"a.md", 1, 0},
        {"src/a.c", 1, 0},
        {"src/a.md", 1, 0},
        {"lib/src/a.c", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(selects(list, row.name, 0), row.selected);
        EXPECT_EQ(selects(list, row.name, 1), row.selectedInverted);
    }
}

}  // namespace
}  // namespace talmo
