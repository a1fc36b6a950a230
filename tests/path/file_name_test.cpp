/*
 * Checks two ways of taking a file name apart. extensionOf returns a pointer behind the last dot
 * of the whole text, while baseNameOf gives a new lower-case name without directory or extension.
 */
#include "path/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace talmo {
namespace {

TEST(ExtensionOfTest, GivesTheTextBehindTheLastDotOrNull) {
    struct Case {
        const char* name;
        const char* expected;  // null for none
    };
    // Backslashes do not stop the search for the dot, so "dir.d\arc" yields "d\arc". A closing dot
    // gives an empty text, which differs from null for no dot.
    const Case cases[] = {
        {"x.zip", "zip"}, {"X.ZIP", "ZIP"},         {"a.b.c", "c"},
        {"x.", ""},       {".zip", "zip"},          {"x", nullptr},
        {"", nullptr},    {"dir.d\\arc", "d\\arc"}, {"c:\\dir.d\\arc", "d\\arc"},
        {"..\\x", "\\x"}, {"sub.dir/x", "dir/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* extension = extensionOf(c.name);
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, extension);
        } else {
            EXPECT_STREQ(c.expected, extension);
        }
    }
}

TEST(ExtensionOfTest, PointsIntoTheNameItself) {
    const char name[] = "archive.zip";
    // The extension starts at offset 8, behind seven letters and the dot; equal addresses show
    // that nothing is copied.
    EXPECT_EQ(name + 8, extensionOf(name));
    EXPECT_STREQ("archive.zip", name);
}

TEST(BaseNameOfTest, GivesTheLowerCaseNameWithoutDirectoryAndExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The directory goes first, so the dot in "dir.d" is not taken for the extension's. Only ASCII
    // letters are lowered, not their neighbours '@' and '['.
    const Case cases[] = {
        {"c:\\tools\\zip\\test.zip", "test"},
        {"C:\\A\\X.ZIP", "x"},
        {"NAME.ZIP", "name"},
        {"noext", "noext"},
        {"a.b.c", "a.b"},
        {"c:\\a\\b.", "b"},
        {"c:\\dir.d\\arc", "arc"},
        {"c:\\a\\.zip", ""},
        {"c:\\", ""},
        {"", ""},
        {"c:\\a\\LongerThanEight.Zip", "longerthaneight"},
        {"c:\\sub/X.ZIP", "sub/x"},
        {"c:\\\xC4\xD6.ZIP", "\xC4\xD6"},
        {"c:\\@[A_B]^.ZIP", "@[a_b]^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, baseNameOf(c.path));
    }
}

}  // namespace
}  // namespace talmo
