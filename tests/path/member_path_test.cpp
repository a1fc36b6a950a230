#include "path/member_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talmo {
namespace {

using Parts = std::vector<std::string_view>;

TEST(DirectoriesPassedThroughTest, EveryPartButTheLastThatAnUnpackerKeeps) {
    struct Case {
        const char* name;
        Parts directories;
    };
    const Case cases[] = {
        {"file.txt", {}},
        {"link", {}},
        {"link/planted.txt", {"link"}},
        {"a/b/c.txt", {"a", "b"}},
        {"a/b/", {"a", "b"}},
        {"/etc/passwd", {"etc"}},
        {"../../a/./b//c", {"a", "b"}},
        {"a/b/..", {"a", "b"}},
        {"dos\\dir\\f.txt", {"dos", "dir"}},
        {"mixed\\a/b", {"mixed", "a"}},
        {"", {}},
        {"/", {}},
        {"..", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(directoriesPassedThrough(c.name), c.directories);
    }
}

// A name of 65,535 bytes, the most a ZIP record holds, of one-byte directories: each is a view
// into the name, so what is kept grows with the name alone.
TEST(DirectoriesPassedThroughTest, TheLongestNameIsViewedInPlace) {
    std::string name;
    while (name.size() + 2 <= 65535) {
        name += "d/";
    }
    name += "f";
    const Parts directories = directoriesPassedThrough(name);
    ASSERT_EQ(directories.size(), 32767u);
    EXPECT_EQ(directories.back().data(), name.data() + name.size() - 3);
}

}  // namespace
}  // namespace talmo
