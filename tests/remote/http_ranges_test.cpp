/*
 * Checks the text side of HTTP range requests: reading Content-Range values, joining wanted
 * extents into ranges, writing ranges as Range header values, and splitting multipart/byteranges
 * bodies. Each test hands fixed input to one or two parsing or formatting functions and compares
 * the result, with no connection involved. Extents are an offset and a length, whereas ranges name
 * their first and last byte, both included.
 */
#include "remote/http_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talmo {
namespace {

TEST(HttpRangesTest, ContentRangeValues) {
    struct Case {
        const char* value;
        bool read;
        std::uint64_t first, last, total;
    };
    // A total of "*" is read as 0, and a stated total of 0 is refused, so 0 after a successful
    // read means that the total is unknown. A leading space and a trailing carriage return are
    // accepted, but not other text behind the number.
    const Case cases[] = {
        {"bytes 0-99/100", true, 0, 99, 100},
        {"bytes 34464-99999/100000", true, 34464, 99999, 100000},
        {" bytes 5-5/*\r", true, 5, 5, 0},
        {"bytes 0-100/100", false, 0, 0, 0},  // the last byte past the total
        {"bytes 9-3/100", false, 0, 0, 0},
        {"bytes */100", false, 0, 0, 0},  // unsatisfied
        {"bytes 0-9/0", false, 0, 0, 0},
        {"items 0-9/10", false, 0, 0, 0},
        {"bytes 0-9/10x", false, 0, 0, 0},
        {"bytes 0-99999999999999999999/1", false, 0, 0, 0},  // past 2^64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ContentRange stated;
        EXPECT_EQ(parseContentRange(c.value, stated), c.read);
        if (c.read) {
            EXPECT_EQ(stated.range.first, c.first);
            EXPECT_EQ(stated.range.last, c.last);
            EXPECT_EQ(stated.total, c.total);
        }
    }
}

TEST(HttpRangesTest, CloseExtentsBecomeOneRangeAndTheEndCutsThem) {
    // The first two extents overlap: 0 to 39 and 30 to 69 make 0 to 69. Joining across a gap of up
    // to 128 bytes also covers the bytes between, which is why the first range reaches 179 without
    // a break. Of 1990 to 2089 only the part below the size of 2000 remains.
    const std::vector<ByteExtent> extents = {{0, 40},    {30, 40},    {170, 10}, {309, 1},
                                             {1000, 50}, {1990, 100}, {2100, 5}};
    const std::vector<ByteRange> ranges = coalesceExtents(extents, 2000, 128);
    // 0-69 and 170-179 lie 100 apart, 309 lies 129 behind 179; 1990 runs past the end, and
    // 2100 lies past it.
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0].first, 0u);
    EXPECT_EQ(ranges[0].last, 179u);
    EXPECT_EQ(ranges[1].first, 309u);
    EXPECT_EQ(ranges[1].last, 309u);
    EXPECT_EQ(ranges[2].first, 1000u);
    EXPECT_EQ(ranges[2].last, 1049u);
    EXPECT_EQ(ranges[3].first, 1990u);
    EXPECT_EQ(ranges[3].last, 1999u);
}

TEST(HttpRangesTest, RangeHeadersStayUnderTheirLength) {
    // Ranges keep the order given, even with 5-5 last. Under the limit of 20 the second value
    // takes both remaining ranges, since "bytes=1000-1999,5-5" has 19 characters.
    const std::vector<ByteRange> ranges = {{0, 9}, {100, 199}, {1000, 1999}, {5, 5}};
    EXPECT_EQ(rangeHeaderValues(ranges, 100),
              (std::vector<std::string>{"bytes=0-9,100-199,1000-1999,5-5"}));
    // "bytes=0-9" and ",100-199" make 17; a third would make 27.
    EXPECT_EQ(rangeHeaderValues(ranges, 20),
              (std::vector<std::string>{"bytes=0-9,100-199", "bytes=1000-1999,5-5"}));
}

TEST(HttpRangesTest, MultipartBodiesAsNginxWritesThem) {
    EXPECT_EQ(byterangesBoundary("multipart/byteranges; boundary=00000000000000000001"),
              "00000000000000000001");
    EXPECT_EQ(byterangesBoundary("Multipart/Byteranges;boundary=\"a b\""), "a b");
    EXPECT_EQ(byterangesBoundary("application/zip"), "");
    const std::string body =
        "\r\n--B1\r\nContent-Type: application/zip\r\nContent-Range: bytes 2-4/50\r\n\r\nabc"
        "\r\n--B1\r\ncontent-range: bytes 40-41/50\r\n\r\n--"
        "\r\n--B1--\r\n";
    std::vector<BodyPart> parts;
    ASSERT_TRUE(parseByteranges(body, "B1", parts));
    ASSERT_EQ(parts.size(), 2u);
    // A part's offset counts from the start of the body, past the part's own headers, so the data
    // can be taken from the body without a copy in the part.
    EXPECT_EQ(body.substr(parts[0].offset, 3), "abc");
    EXPECT_EQ(parts[0].stated.range.first, 2u);
    // A part's bytes may look like a delimiter's start: its length says where it ends.
    EXPECT_EQ(body.substr(parts[1].offset, 2), "--");
    EXPECT_EQ(parts[1].stated.range.last, 41u);
    EXPECT_EQ(parts[1].stated.total, 50u);
    // The first case loses its last 20 characters and so ends at "bytes 40-4", inside the second
    // part's header. In the third, the range promises 100 bytes and the body ends long before.
    const std::string cases[] = {
        body.substr(0, body.size() - 20),                                      // cut in a part
        "\r\n--B1\r\nContent-Type: x\r\n\r\nabc\r\n--B1--\r\n",                // no range
        "\r\n--B1\r\nContent-Range: bytes 0-99/100\r\n\r\nabc\r\n--B1--\r\n",  // bytes missing
        "no delimiter at all",
    };
    for (const std::string& broken : cases) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(parseByteranges(broken, "B1", parts));
    }
}

// Only letters have a case: "/" is not 0x0F nor "-" a carriage return, whatever bit 0x20 says.
TEST(HttpRangesTest, HeaderNamesIgnoreTheCaseOfLettersAlone) {
    EXPECT_EQ(byterangesBoundary("MULTIPART/BYTERANGES; boundary=B1"), "B1");
    // The literal is split after "\x0f" because the "b" that follows is a hex digit and would be
    // read as part of the escape. 0x0f is "/" (0x2f) without bit 0x20, so a comparison that
    // ignored that bit for all characters would take the two as equal.
    EXPECT_EQ(byterangesBoundary("multipart\x0f"
                                 "byteranges; boundary=B1"),
              "");
    std::vector<BodyPart> parts;
    EXPECT_TRUE(parseByteranges("\r\n--B1\r\nCONTENT-RANGE: bytes 0-2/50\r\n\r\nabc\r\n--B1--\r\n",
                                "B1", parts));
    // The same trap for "-": 0x2d without bit 0x20 is 0x0d, the carriage return. The header must
    // not count as Content-Range, which leaves the part without a range and makes the parse fail.
    EXPECT_FALSE(parseByteranges(
        "\r\n--B1\r\nContent\rRange: bytes 0-2/50\r\n\r\nabc\r\n--B1--\r\n", "B1", parts));
}

}  // namespace
}  // namespace talmo
