/*
 * Checks the warnings given for patterns that are probably mistakes, and the conversion of a shell
 * wildcard into an expression. Both tests walk a table and put the row's pattern in the failure
 * trace. The first passes a whole pattern, in which commas separate expressions; the second passes
 * one wildcard, in which a comma is an ordinary character.
 */
#include "cli/pattern_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmo {
namespace {

struct WarningCase {
    const char* text;
    // With -E the escape and empty-pattern warnings fall away, but a wildcard such as *.md is
    // still reported.
    bool extended;
    // Matters for the empty pattern, which is warned about only when neither this nor extended is
    // set.
    bool inverted;
    // Compared as a whole, so wording, number and order all count; an empty list demands silence.
    std::vector<std::string> warnings;
};

// Expected only when the entire text is empty: "a,,b" and "," have empty parts yet give no
// warning.
const std::string EMPTY = "the expression is empty and selects nothing; ^ selects every name";

// The expression comes from the row, not from expressionForWildcard, so a wrong conversion cannot
// agree with itself.
std::string wildcard(const std::string& text, const std::string& expression) {
    return text + " is a shell wildcard; the expression for the names it matches is " + expression;
}

TEST(PatternWarnings, EachLikelyMistakeIsOneLineInTheOrderOfTheExpressions) {
    const WarningCase cases[] = {
        {"*.class", false, false, {wildcard("*.class", "\\.class$")}},
        {"?oo", false, false, {wildcard("?oo", "^.oo$")}},
        {"a,*.md", false, false, {wildcard("*.md", "\\.md$")}},
        {"*.md", true, false, {wildcard("*.md", "\\.md$")}},
        {"a*", false, false, {}},
        {"\\*.class", false, false, {}},
        {"Foo\\d", false, false, {"\\d matches \"d\"; for a digit write [0-9], or use -E"}},
        {"a\\|b",
         false,
         false,
         {"\\| matches \"|\"; for either of two expressions write a comma between them, or use "
          "-E"}},
        {"a\\+", false, false, {"\\+ matches \"+\"; for one or more of x write xx*, or use -E"}},
        {"a\\?", false, false, {"\\? matches \"?\"; for x or nothing write x\\{0,1\\}, or use -E"}},
        {"\\s", false, false, {"\\s matches \"s\"; for what \\s means in RE2's syntax use -E"}},
        // One line for the first such escape of an expression, one for each expression.
        {"\\w\\d",
         false,
         false,
         {"\\w matches \"w\"; for a letter, digit or _ write [A-Za-z0-9_], or use -E"}},
        {"x\\D,y\\W",
         false,
         false,
         {"\\D matches \"D\"; for any character but a digit write [^0-9], or use -E",
          "\\W matches \"W\"; for any character but those write [^A-Za-z0-9_], or use -E"}},
        {"*\\d",
         false,
         false,
         {wildcard("*\\d", "d$"), "\\d matches \"d\"; for a digit write [0-9], or use -E"}},
        // What this syntax gives a meaning, escaped backslashes, classes and RE2's own escapes.
        {"\\.\\(x\\)\\{2\\}\\,\\$\\\\d", false, false, {}},
        {"[\\d]x", false, false, {}},
        {"[]\\d]", false, false, {}},
        {"Foo\\d", true, false, {}},
        {"", false, false, {EMPTY}},
        {"", false, true, {}},
        {"", true, false, {}},
        {"a,,b", false, false, {}},
        {",", false, false, {}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << (c.extended ? " -E" : ""));
        EXPECT_EQ(patternWarnings(c.text, c.extended, c.inverted), c.warnings);
    }
}

// A leading or trailing * removes the anchor on its side, and ? becomes a dot: "?x*" keeps ^ but
// loses $, giving "^.x". When only stars are given, "^" remains. An unclosed bracket is literal,
// so "*[x" gives "\[x$".
TEST(PatternWarnings, AWildcardBecomesTheExpressionOfTheNamesItMatches) {
    const struct {
        const char* wildcard;
        // Decides which characters need a backslash to stay literal: + ( ) | { } with -E, the
        // comma without it.
        bool extended;
        const char* expression;
    } cases[] = {
        {"*.class", false, "\\.class$"},
        {"*Server*", false, "Server"},
        {"*", false, "^"},
        {"**", false, "^"},
        {"?x*", false, "^.x"},
        {"*.tar.gz", false, "\\.tar\\.gz$"},
        {"*.[ch]", false, "\\.[ch]$"},
        {"*[!0-9]", false, "[^0-9]$"},
        {"*[]x]", false, "[]x]$"},
        {"*[x", false, "\\[x$"},
        {"*$a^,b", false, "\\$a\\^\\,b$"},
        {"*a\\*", false, "a\\*$"},
        {"*.c++", false, "\\.c++$"},
        {"*.c++", true, "\\.c\\+\\+$"},
        {"*(a|b){1}", true, "\\(a\\|b\\)\\{1\\}$"},
        {"*a,b", true, "a,b$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wildcard << (c.extended ? " -E" : ""));
        EXPECT_EQ(expressionForWildcard(c.wildcard, c.extended), c.expression);
    }
}

}  // namespace
}  // namespace talmo
