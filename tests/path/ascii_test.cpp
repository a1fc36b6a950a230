#include "path/ascii.h"

#include <gtest/gtest.h>

namespace talmo {
namespace {

TEST(AsciiTest, OnlyAToZHaveACase) {
    EXPECT_EQ(toLower('A'), 'a');
    EXPECT_EQ(toLower('Z'), 'z');
    EXPECT_EQ(toLower('a'), 'a');
    // The bytes beside the letters, and bytes of other code pages, stay as they are.
    for (const char c : {'@', '[', '`', '{', '0', '\xc9', '\xe9'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(toLower(c), c);
        EXPECT_FALSE(isAsciiLetter(c));
    }
    EXPECT_TRUE(equalsIgnoringCase("Read.ME", "rEAD.me"));
    EXPECT_FALSE(equalsIgnoringCase("caf\xc9", "caf\xe9"));
    EXPECT_FALSE(equalsIgnoringCase("@", "`"));
    EXPECT_FALSE(equalsIgnoringCase("ab", "abc"));
}

TEST(AsciiTest, TheExtensionIsWhatTheLastDotLeaves) {
    struct Case {
        const char* name;
        const char* extension;
        bool has;
    };
    const Case cases[] = {
        {"setup.exe", "exe", true}, {"SETUP.EXE", "exe", true},
        {"a.tar.Gz", "gz", true},   {"a.exe.txt", "exe", false},
        {"exe", "exe", false},      {"a.exe/b", "exe", false},
        {"a.", "", true},           {".jar", "jar", true},
        {"a.jarx", "jar", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasExtension(c.name, c.extension), c.has);
    }
}

}  // namespace
}  // namespace talmo
