// The platform services that every system offers, over real files.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace talmo {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct LinkCase {
    std::string destination;
    std::vector<std::string_view> parts;
    bool throughLink;
};

void expectLooks(const std::vector<LinkCase>& cases) {
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.destination + " " + std::to_string(c.parts.size()) + " parts");
        EXPECT_EQ(passesThroughLink(c.destination, c.parts), c.throughLink);
    }
}

// In dest: real/sub and a regular file.
class PassesThroughLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.file("dest/real/sub"));
        dir.write("dest/file", "x");
    }

    const TempDir outside;
    const TempDir dir;
    const std::string dest = dir.file("dest");
};

TEST_F(PassesThroughLinkTest, DirectoriesAndWhatIsNotThereAreNoLinks) {
    expectLooks({
        {dest, {}, false},
        {dest, {"real"}, false},
        {dest, {"real", "sub"}, false},
        {dest, {"real", "sub", "missing", "deeper"}, false},
        {dest, {"file", "x"}, false},
    });
}

// Two links to a directory outside (link, real/inner) and one that leads nowhere.
TEST_F(PassesThroughLinkTest, AnyLinkOnTheWayBelowTheDestination) {
    std::error_code error;
    fs::create_directory_symlink(outside.path(), dir.file("dest/link"), error);
    if (error) {
        GTEST_SKIP() << "no symbolic links here: " << error.message();
    }
    fs::create_directory_symlink(outside.path(), dir.file("dest/real/inner"));
    fs::create_directory_symlink(dir.file("nowhere"), dir.file("dest/dangling"));
    expectLooks({
        {dest, {"link"}, true},
        {dest, {"link", "x"}, true},
        {dest, {"real", "inner"}, true},
        {dest, {"dangling"}, true},
        {dest + "/", {"real", "inner"}, true},
        // The destination is the user's choice, a link or not.
        {dir.file("dest/link"), {"x"}, false},
    });
}

}  // namespace
}  // namespace talmo
