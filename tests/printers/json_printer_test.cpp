#include "printers/json_printer.h"

#include <gtest/gtest.h>

#include <string>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        appendJsonName(out, c.name);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(JsonSummaryTest, CountsInTheirOrder) {
    EXPECT_EQ(
        jsonSummaryLine({12, 3456, 0, 1}),
        "{\"type\":\"summary\",\"archives\":12,\"selected\":3456,\"troubles\":0,\"status\":1}\n");
}

}  // namespace
}  // namespace talmo
