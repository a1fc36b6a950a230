#include "printers/json_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "archive/member_source.h"
#include "printers/listing_output.h"

namespace talmo {
namespace {

using namespace std::string_literals;

TEST(JsonNameTest, ValidUtf8IsTextAndAnythingElseIsBase64) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"({"text":""})"},
        {"a/b.txt", R"({"text":"a/b.txt"})"},
        // Quotes, backslashes and control bytes escaped; DEL and U+FFFF passed as they are.
        {"q\"b\\t\tn\nr\r\x01\x1f\x7f", R"({"text":"q\"b\\t\tn\nr\r\u0001\u001f)"
                                        "\x7f\"}"},
        {"caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbf \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "{\"text\":\"caf\xc3\xa9 \xe2\x82\xac \xef\xbf\xbf \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"}"},
        // Base64 of 1, 2 and 3 bytes: "\x82" gg==, "a\x82" YYI=, "ab\x82" YWKC.
        {"\x82", R"({"bytes":"gg=="})"},
        {"a\x82", R"({"bytes":"YYI="})"},
        {"ab\x82", R"({"bytes":"YWKC"})"},
        // Overlong forms, a surrogate, past U+10FFFF, a lead byte cut short, a stray
        // continuation byte.
        {"\xc0\xaf", R"({"bytes":"wK8="})"},
        {"\xe0\x80\xaf", R"({"bytes":"4ICv"})"},
        {"\xed\xa0\x80", R"({"bytes":"7aCA"})"},
        {"\xf4\x90\x80\x80", R"({"bytes":"9JCAgA=="})"},
        {"\xe2\x82", R"({"bytes":"4oI="})"},
        {"a\xbf", R"({"bytes":"Yb8="})"},
        {"\0"s, R"({"text":"\u0000"})"},
        // Escapes on both sides of a word of eight bytes and in the last bytes; a byte that is
        // not UTF-8 behind a whole word, and one at the end behind a valid sequence.
        {"0123456\"89abcdef\\ghijklmnopq\x1f",
         R"({"text":"0123456\"89abcdef\\ghijklmnopq\u001f"})"},
        {"abcdefgh\x80", R"({"bytes":"YWJjZGVmZ2iA"})"},
        {"\xc3\xa9"
         "abcdefghijklmn\xff",
         R"({"bytes":"w6lhYmNkZWZnaGlqa2xtbv8="})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        appendJsonName(out, c.name);
        EXPECT_EQ(out, c.expected);
    }
}

// Names are scanned a word at a time and their last bytes apart: one byte to escape (or a
// sequence to pass) at each place of names of each length up to three words.
TEST(JsonNameTest, AByteToEscapeAtEveryPlaceOfShortNames) {
    struct Special {
        std::string byte;
        std::string written;
    };
    const Special specials[] = {
        {"\"", "\\\""},      {"\\", "\\\\"},           {"\n", "\\n"},
        {"\x01", "\\u0001"}, {"\xc3\xa9", "\xc3\xa9"},
    };
    const std::string lower = "abcdefghijklmnopqrstuvwx";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWX";
    for (const Special& special : specials) {
        for (std::size_t length = 1; length <= 24; ++length) {
            for (std::size_t place = 0; place < length; ++place) {
                // Bytes that differ from their neighbours, so that a byte copied to the wrong
                // place shows.
                const std::string before = lower.substr(0, place);
                const std::string after = upper.substr(0, length - 1 - place);
                SCOPED_TRACE(before + special.byte + after);
                std::string out;
                appendJsonName(out, before + special.byte + after);
                EXPECT_EQ(out, "{\"text\":\"" + before + special.written + after + "\"}");
            }
        }
    }
}

// Collects the listing's text.
class CollectedText final : public TextReceiver {
  public:
    void receive(std::string_view piece) override { text += piece; }
    std::string text;
};

class JsonPrinterTest : public ::testing::Test {
  protected:
    // The listing's text after the entries were printed.
    std::string printed(const std::vector<FoundEntry>& entries) {
        CollectedText listing;
        CollectedText messages;
        {
            ListingOutput out(listing, false);
            ListingOutput err(messages, true);
            PrintSettings print;
            print.jsonLines = true;
            JsonPrinter printer(print, out, err, false);
            for (const FoundEntry& entry : entries) {
                EXPECT_FALSE(printer.printEntry(entry));
            }
        }
        EXPECT_EQ(messages.text, "");
        return listing.text;
    }
};

TEST_F(JsonPrinterTest, MemberLinesCarryEveryFieldAsStored) {
    struct Case {
        LocalHeader header;
        std::string fields;  // what follows the name
    };
    LocalHeader zero;
    LocalHeader largest;
    largest.uncompressedSize = 18446744073709551615u;
    largest.compressedSize = 10000000000000000000u;
    largest.method = 65535;
    largest.crc = 4294967295;
    largest.modDate = (127 << 9) | (12 << 5) | 31;
    largest.modTime = (23 << 11) | (59 << 5) | 29;
    largest.flags = FLAG_ENCRYPTED | FLAG_DATA_DESCRIPTOR;
    LocalHeader edges;                    // numbers at the edges of their counts of digits
    edges.uncompressedSize = 4294967295;  // does not fit 32 bits as a size: Zip64
    edges.compressedSize = 9999999999999999999u;
    edges.method = 8;
    edges.crc = 100;
    edges.modDate = (42 << 9) | (1 << 5) | 9;
    edges.modTime = (9 << 11) | (5 << 5) | 5;
    edges.flags = FLAG_DATA_DESCRIPTOR;
    LocalHeader small;
    small.uncompressedSize = 99;
    small.compressedSize = 10;
    small.method = 9;
    small.crc = 1000000000;
    small.versionNeeded = 45;  // asks for Zip64
    small.flags = FLAG_ENCRYPTED;
    const Case cases[] = {
        {zero,
         R"(,"size":0,"compressed_size":0,"method":0,"crc32":0,"modified":"1980-00-00T00:00:00",)"
         R"("encrypted":false,"data_descriptor":false,"zip64":false})"},
        {largest,
         R"(,"size":18446744073709551615,"compressed_size":10000000000000000000,"method":65535,)"
         R"("crc32":4294967295,"modified":"2107-12-31T23:59:58","encrypted":true,)"
         R"("data_descriptor":true,"zip64":true})"},
        {edges,
         R"(,"size":4294967295,"compressed_size":9999999999999999999,"method":8,"crc32":100,)"
         R"("modified":"2022-01-09T09:05:10","encrypted":false,"data_descriptor":true,)"
         R"("zip64":true})"},
        {small, R"(,"size":99,"compressed_size":10,"method":9,"crc32":1000000000,)"
                R"("modified":"1980-00-00T00:00:00","encrypted":true,"data_descriptor":false,)"
                R"("zip64":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(printed({{"a.zip", {}, "m", c.header}}),
                  R"({"type":"member","archive":{"text":"a.zip"},"chain":[],"name":{"text":"m"})" +
                      c.fields + "\n");
    }
}

// Lines as long as the listing's buffer or longer, members of inner archives between those of
// their archive, and a second archive: every line whole and in its order.
TEST_F(JsonPrinterTest, LongLinesAndChangingChainsKeepTheirOrder) {
    const LocalHeader header;
    const std::string fields =
        R"(,"size":0,"compressed_size":0,"method":0,"crc32":0,"modified":"1980-00-00T00:00:00",)"
        R"("encrypted":false,"data_descriptor":false,"zip64":false})"
        "\n";
    const std::string quotes(40000, '"');  // 80,000 bytes written
    const std::string longest(65535, 'n');
    const std::vector<std::string> chain = {"in.jar", "b\x80.zip"};
    const std::string fromA = R"({"type":"member","archive":{"text":"a.zip"},"chain":[],"name":)";
    const std::string fromInner =
        R"({"type":"member","archive":{"text":"a.zip"},"chain":[{"text":"in.jar"},)"
        R"({"bytes":"YoAuemlw"}],"name":)";
    const std::string fromB = R"({"type":"member","archive":{"text":"b.zip"},"chain":[],"name":)";
    std::string escapedQuotes;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        escapedQuotes += "\\\"";
    }
    const std::string expected =
        fromA + R"({"text":"x"})" + fields + fromA + R"({"text":")" + escapedQuotes + "\"}" +
        fields + fromInner + R"({"text":"y"})" + fields + fromA + R"({"text":")" + longest + "\"}" +
        fields + fromInner + R"({"text":"z"})" + fields + fromB + R"({"text":"x"})" + fields;
    const std::string text = printed({{"a.zip", {}, "x", header},
                                      {"a.zip", {}, quotes, header},
                                      {"a.zip", chain, "y", header},
                                      {"a.zip", {}, longest, header},
                                      {"a.zip", chain, "z", header},
                                      {"b.zip", {}, "x", header}});
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

TEST(JsonSummaryTest, CountsInTheirOrder) {
    EXPECT_EQ(
        jsonSummaryLine({12, 3456, 0, 1}),
        "{\"type\":\"summary\",\"archives\":12,\"selected\":3456,\"troubles\":0,\"status\":1}\n");
}

}  // namespace
}  // namespace talmo
