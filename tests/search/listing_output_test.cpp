/*
 * Checks when and in what order ListingOutput passes text to the console stream. With false as its
 * second argument short texts wait for a flush or the destructor; with true each line goes out as
 * it ends.
 */
#include "search/listing_output.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "support/captured_console.h"

namespace talmo {
namespace {

using testing::CapturedConsole;

TEST(ListingOutputTest, LinesReachTheStreamWhenFlushedOrAtTheEnd) {
    const CapturedConsole captured;
    {
        ListingOutput out(console.out, false);
        out.writeLine("first");
        out.write("a");
        out.writeLeftAligned("bc", 5);
        out.writeRightAligned("de", 4);
        // Widths are minimums: "bc" gets three spaces after it, "de" two before it, and this
        // longer text goes out uncut.
        out.writeLeftAligned("longer than six", 6);
        out.endLine();
        EXPECT_EQ(captured.out(), "");
        out.flush();
        EXPECT_EQ(captured.out(), "first\nabc     delonger than six\n");
        out.writeLine("last");
    }
    EXPECT_EQ(captured.out(), "first\nabc     delonger than six\nlast\n");
}

TEST(ListingOutputTest, LineByLineEachLineReachesTheStreamAsItEnds) {
    const CapturedConsole captured;
    ListingOutput out(console.out, true);
    out.write("a:");
    EXPECT_EQ(captured.out(), "");
    out.endLine();
    EXPECT_EQ(captured.out(), "a:\n");
    out.writeLine("b");
    EXPECT_EQ(captured.out(), "a:\nb\n");
}

// Texts larger than the buffer, and many lines that fill it again and again, keep their order
// and every byte.
TEST(ListingOutputTest, TextsOfAnySizeKeepTheirOrder) {
    const CapturedConsole captured;
    const std::string huge(300 * 1024, 'h');
    std::string expected;
    {
        ListingOutput out(console.out, false);
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "member-" + std::to_string(i);
            out.writeLine(line);
            expected += line + "\n";
            // Earlier lines may still wait in the buffer here, so a text written straight through
            // without emptying it first would overtake them.
            if (i == 7000) {
                out.writeLine(huge);
                expected += huge + "\n";
            }
        }
    }
    // Read after the inner scope, since the destructor writes what is still held.
    EXPECT_EQ(captured.out(), expected);
}

}  // namespace
}  // namespace talmo
