/*
 * Checks that canonicalPath turns a path into an absolute one with a drive letter, in lower case
 * and without "." or ".." components. ScopedDrives supplies the current drive and each drive's
 * directory, so the results do not hang on the machine running the tests. The answer is kept in
 * the shared pathBuffer, which the fixtures clear before each test and which the next successful
 * call overwrites. The table covers the rules for components, and the tests behind it cover the
 * buffer and long paths.
 */
#include "path/canonical_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_platform.h"

namespace talmo {
namespace {

using testing::ScopedDrives;

struct CanonicalCase {
    const char* name;
    const char* path;
    const char* expected;
};

void PrintTo(const CanonicalCase& c, std::ostream* os) {
    *os << c.name;
}

// C: is current with TOOLS\ZIP, D: stands in A\B, E: at its root; other drives fail.
class CanonicalPathTest : public ::testing::TestWithParam<CanonicalCase> {
  protected:
    // The buffer outlives a test, so a result left by the previous row must not be there to be
    // taken for this one's.
    void SetUp() override { pathBuffer.clear(); }

    ScopedDrives drives{2, {{'C', "TOOLS\\ZIP"}, {'D', "A\\B"}, {'E', ""}}};
};

TEST_P(CanonicalPathTest, GivesTheCanonicalForm) {
    EXPECT_STREQ(GetParam().expected, canonicalPath(GetParam().path));
}

// Relative paths start from the directory of their drive, and ".." drops one component but stops
// at the root. "D:..\X.ZIP" starts in a\b, loses b and gives d:\a\x.zip. In "c:\a\..\..\b" the
// first ".." removes a, the second finds nothing to remove, and b is added to the root. A drive
// whose directory cannot be had counts as standing at its root.
const CanonicalCase canonicalCases[] = {
    {"RelativeName", "test.zip", "c:\\tools\\zip\\test.zip"},
    {"RelativeOnRootDrive", "E:x.zip", "e:\\x.zip"},
    {"ParentOnOtherDrive", "D:..\\X.ZIP", "d:\\a\\x.zip"},
    {"AbsoluteOnCurrentDrive", "\\ARC\\X.ZIP", "c:\\arc\\x.zip"},
    {"LeadingDoubleBackslash", "\\\\SRV\\X.ZIP", "c:\\srv\\x.zip"},
    {"DotComponentFirst", ".\\x", "c:\\tools\\zip\\x"},
    {"DotDotAlone", "..", "c:\\tools"},
    {"DriveAlone", "c:", "c:\\tools\\zip"},
    {"EmptyPath", "", "c:\\tools\\zip"},
    {"RootDriveAlone", "e:", "e:\\"},
    {"NeverAboveTheRoot", "..\\..\\..\\x", "c:\\x"},
    {"DotDoubledAndTrailingBackslashes", "c:\\a\\.\\b\\\\c\\", "c:\\a\\b\\c"},
    {"DotDotEnding", "c:\\a\\b\\..", "c:\\a"},
    {"DotDotAtRoot", "c:\\..", "c:\\"},
    {"DotAtRoot", "c:\\.", "c:\\"},
    {"DotDotBackToRoot", "c:\\a\\..\\", "c:\\"},
    {"DotDotAtRootThenName", "c:\\..\\x", "c:\\x"},
    {"MixedComponents", "C:\\A\\B\\..\\.\\C.ZIP", "c:\\a\\c.zip"},
    {"DotThenLetter", "c:\\a\\.b", "c:\\a\\.b"},
    {"TwoDotsThenLetter", "c:\\a\\..b", "c:\\a\\..b"},
    {"ThreeDots", "c:\\a\\...", "c:\\a\\..."},
    {"SlashIsNoSeparator", "sub/x.zip", "c:\\tools\\zip\\sub/x.zip"},
    {"DotEndingRelative", "sub\\.", "c:\\tools\\zip\\sub"},
    {"ChainLeftToRight", "c:\\a\\..\\..\\b", "c:\\b"},
    {"RootBackslashDoubledBeforeDotDot", "c:\\\\..\\x", "c:\\x"},
    {"FailedDriveFromItsRoot", "F:x.zip", "f:\\x.zip"},
    {"FailedDriveDotDot", "F:..\\A\\X.ZIP", "f:\\a\\x.zip"},
    {"FailedDriveAlone", "f:", "f:\\"},
    {"OnlyAsciiLettersLowered", "c:\\\xc4\\\xe4.ZIP", "c:\\\xc4\\\xe4.zip"},
    {"DigitBeforeColonIsNoDrive", "1:x", "c:\\tools\\zip\\1:x"},
};

INSTANTIATE_TEST_SUITE_P(Table, CanonicalPathTest, ::testing::ValuesIn(canonicalCases),
                         [](const auto& row) { return std::string(row.param.name); });

class CanonicalPathBufferTest : public ::testing::Test {
  protected:
    void SetUp() override { pathBuffer.clear(); }

    ScopedDrives drives{2, {{'C', "TOOLS\\ZIP"}}};
};

TEST_F(CanonicalPathBufferTest, NullPathGivesNullAndLeavesTheBuffer) {
    // The marker text shows that a null path is turned away before the buffer is touched.
    pathBuffer = "kept";
    EXPECT_EQ(nullptr, canonicalPath(nullptr));
    EXPECT_EQ("kept", pathBuffer);
}

TEST_F(CanonicalPathBufferTest, ResultIsHeldInPathBufferUntilTheNextCall) {
    const char* first = canonicalPath("A.ZIP");
    // Compares addresses, not text: the result points into pathBuffer. The second call below
    // rewrites that buffer, so first must not be read after it.
    EXPECT_EQ(pathBuffer.c_str(), first);
    EXPECT_EQ("c:\\tools\\zip\\a.zip", pathBuffer);
    canonicalPath("\\B.ZIP");
    EXPECT_EQ("c:\\b.zip", pathBuffer);
}

TEST_F(CanonicalPathBufferTest, PathsLongerThan128BytesAreKeptWhole) {
    const std::string component(60, 'D');
    const std::string lowered(60, 'd');
    // The path has 188 bytes, and with the 13 of "c:\tools\zip\" in front the result has 201.
    const std::string path = component + "\\" + component + "\\" + component + "\\X.ZIP";
    EXPECT_EQ("c:\\tools\\zip\\" + lowered + "\\" + lowered + "\\" + lowered + "\\x.zip",
              canonicalPath(path.c_str()));
}

TEST_F(CanonicalPathBufferTest, LongPathsResolveDotDotAcrossTheWholeText) {
    const std::string component(100, 'q');
    // The input has 319 bytes but the result only 109, since the two ".." remove the first two
    // components. Text that is dropped later must still be read in full.
    const std::string path =
        "c:\\" + component + "\\" + component + "\\..\\..\\" + component + "\\.\\x.zip";
    EXPECT_EQ("c:\\" + component + "\\x.zip", canonicalPath(path.c_str()));
}

TEST(CanonicalPathDirectoryTest, LongCurrentDirectoryIsKeptWhole) {
    // Sets up its own drive with a directory of 301 bytes, so here the length comes from the
    // current directory and not from the argument.
    ScopedDrives drives{2, {{'C', std::string(150, 'L') + "\\" + std::string(150, 'M')}}};
    EXPECT_EQ("c:\\" + std::string(150, 'l') + "\\" + std::string(150, 'm') + "\\x.zip",
              std::string(canonicalPath("X.ZIP")));
}

}  // namespace
}  // namespace talmo
