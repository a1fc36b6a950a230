/*
 * Checks the length of the well-formed UTF-8 sequence that begins at an offset, where 0 means that
 * none does, and the test of a whole text that must agree with it.
 */
#include "match/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace talmo {
namespace {

TEST(Utf8Test, SequenceLengthsAtTheEdgesOfWellFormedUtf8) {
    struct Case {
        std::string text;
        std::size_t length;  // of the sequence at the start
    };
    const Case cases[] = {
        {"a", 1},
        {"\x7f", 1},
        {"\xc2\x80", 2},
        {"\xdf\xbf", 2},
        {"\xc1\xbf", 0},  // overlong
        {"\xc2", 0},      // cut off
        {"\xc2x", 0},     // no continuation
        {"\x80", 0},      // a continuation byte begins nothing
        {"\xe0\xa0\x80", 3},
        {"\xe0\x9f\xbf", 0},  // overlong
        {"\xed\x9f\xbf", 3},
        {"\xed\xa0\x80", 0},  // a surrogate
        {"\xe2\x82\xac", 3},
        {"\xe2\x82", 0},
        {"\xf0\x90\x80\x80", 4},
        {"\xf0\x8f\xbf\xbf", 0},  // overlong
        {"\xf4\x8f\xbf\xbf", 4},
        {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
        {"\xf5\x80\x80\x80", 0},
        {"\xf0\x9f\x98x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8SequenceAt(c.text, 0), c.length);
        // A row's text holds at most one sequence, so the whole is valid exactly when that
        // sequence fills it; a length of 0 never equals the size of these non-empty texts.
        EXPECT_EQ(isUtf8(c.text), c.length == c.text.size());
    }
}

TEST(Utf8Test, SequencesAreReadWhereTheyBegin) {
    // Offset 1 begins a two-byte sequence, 2 is its continuation byte and 3 a stray one, which the
    // cut to three bytes below removes.
    const std::string text = "x\xc3\xa9\x9b";
    EXPECT_EQ(utf8SequenceAt(text, 1), 2u);
    EXPECT_EQ(utf8SequenceAt(text, 2), 0u);
    EXPECT_EQ(utf8SequenceAt(text, 3), 0u);
    EXPECT_FALSE(isUtf8(text));
    EXPECT_TRUE(isUtf8(text.substr(0, 3)));
    EXPECT_TRUE(isUtf8(""));
}

}  // namespace
}  // namespace talmo
