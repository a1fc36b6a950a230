/*
 * Two tables of cases fix which member names count as archives and how a size is worded.
 */
#include "search/nesting.h"

#include <gtest/gtest.h>

namespace talmo {
namespace {

TEST(ArchiveExtensionTest, NamesEndingInAnArchiveExtensionInAnyCase) {
    struct Case {
        const char* name;
        bool archive;
    };
    // The extension must end the name and keep its dot: ".jar" alone counts, while the folder
    // "a.jar/", "a.jarx" and "ajar" do not.
    const Case cases[] = {
        {"a.zip", true},
        {"WEB-INF/lib/a.jar", true},
        {"app.WAR", true},
        {"x.Ear", true},
        {"lib.aar", true},
        {"app.apk", true},
        {"pkg-1.0-py3-none-any.whl", true},
        {"pkg.egg", true},
        {"Pkg.1.0.nupkg", true},
        {"addon.xpi", true},
        {"java.base.jmod", true},
        {".jar", true},
        {"a.jar/", false},
        {"a.jar.txt", false},
        {"a.jarx", false},
        {"ajar", false},
        {"a.ja", false},
        {"a.exe", false},
        {"a.tar", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasArchiveExtension(c.name), c.archive);
    }
}

TEST(SizeTextTest, WholeUnitsElseBytes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The largest unit that divides the size evenly is used: 3 << 19 is one and a half MiB, so it
    // reads 1536 KiB, and 1025 stays in bytes. Zero divides evenly by each unit and yet reads as
    // bytes.
    const Case cases[] = {
        {std::uint64_t{1} << 30, "1 GiB"},
        {std::uint64_t{4} << 30, "4 GiB"},
        {std::uint64_t{1} << 20, "1 MiB"},
        {std::uint64_t{3} << 19, "1536 KiB"},
        {512 * 1024, "512 KiB"},
        {1000, "1000 bytes"},
        {1025, "1025 bytes"},
        {0, "0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(sizeInUnits(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace talmo
