#include "printers/listing_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
            if (i == 7000) {
                out.writeLine(huge);
                expected += huge + "\n";
            }
        }
    }
    EXPECT_EQ(captured.out(), expected);
}

// Records each piece it is handed.
class RecordingReceiver final : public TextReceiver {
  public:
    void receive(std::string_view text) override { pieces.emplace_back(text); }
    std::vector<std::string> pieces;
};

TEST(ListingOutputTest, AReceiverTakesTheTextInPlaceOfTheStream) {
    const CapturedConsole captured;
    RecordingReceiver collected;
    const std::string huge(300 * 1024, 'h');
    {
        ListingOutput out(collected, false);
        out.writeLine("a");
        out.writeLine("b");
        EXPECT_TRUE(collected.pieces.empty());
        out.flush();
        out.writeLine(huge);
        out.writeLine("c");
    }
    EXPECT_EQ(collected.pieces, (std::vector<std::string>{"a\nb\n", huge, "\nc\n"}));
    RecordingReceiver lines;
    ListingOutput byLine(lines, true);
    byLine.write("x:");
    byLine.endLine();
    byLine.writeLine("y");
    EXPECT_EQ(lines.pieces, (std::vector<std::string>{"x:\n", "y\n"}));
    EXPECT_EQ(captured.out(), "");
}

// Writes text as a line in place, in room asked for a little larger than the text.
void writeInPlace(ListingOutput& out, std::string_view text) {
    char* at = out.lineRoom(text.size() + 8);
    ASSERT_NE(at, nullptr);
    std::memcpy(at, text.data(), text.size());
    out.endLineAt(at + text.size());
}

// Lines written in place among lines appended, over many refills of the buffer, keep their
// order and their line ends; room that the buffer could never hold is refused.
TEST(ListingOutputTest, LinesWrittenInPlaceKeepTheirOrder) {
    RecordingReceiver collected;
    std::string expected;
    {
        ListingOutput out(collected, false, '\0');
        for (int i = 0; i < 60000; ++i) {
            const std::string line = "member-" + std::to_string(i);
            if (i % 3 == 0) {
                out.writeLine(line);
            } else {
                writeInPlace(out, line);
            }
            expected += line + '\0';
        }
        EXPECT_EQ(out.lineRoom(1 << 20), nullptr);
        writeInPlace(out, "last");
        expected += std::string("last") + '\0';
    }
    std::string joined;
    for (const std::string& piece : collected.pieces) {
        joined += piece;
    }
    EXPECT_GT(collected.pieces.size(), 1u);
    EXPECT_TRUE(joined == expected);
    RecordingReceiver lines;
    ListingOutput byLine(lines, true);
    writeInPlace(byLine, "x");
    writeInPlace(byLine, "y");
    EXPECT_EQ(lines.pieces, (std::vector<std::string>{"x\n", "y\n"}));
}

}  // namespace
}  // namespace talmo
