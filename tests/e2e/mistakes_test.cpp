// The built binary on the mistakes a new user makes: each one is said on standard error, and a
// usage error ends with status 2, never with the 1 of "nothing selected".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/help_texts.h"
#include "support/re2_build.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using namespace std::string_literals;
using testing::RunOptions;
using testing::TempDir;
using testing::ZipBuilder;

// The closing empty line is part of what is expected, as standard error is compared whole.
const std::string SHORT_USAGE =
    "usage:talmo [-<lzfnvi21hau:path] regexp|#refile <zipfile.[zip|exe]|@listfile...>\n\n";
// Built from SHORT_USAGE, so it must stay below it and above mistakeCases: constants of one file
// are initialised in the order they are written.
const std::string NO_ARCHIVE = "talmo: no archive named\n" + SHORT_USAGE;

// A bad option is answered with the long usage text, a missing archive with the short one.
std::string badOption(const std::string& problem) {
    return "talmo: " + problem + "\n" + testing::expectedLongUsageText();
}

// A warning brings no usage text and does not end the run: the cases that expect one have status
// 1, since their expression then selects nothing.
std::string warning(const std::string& text) {
    return "talmo: warning: " + text + "\n";
}

// The rows fill these fields by position, so a new field belongs at the end, with a default.
struct MistakeCase {
    const char* title;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::optional<std::string> environment = std::nullopt;  // TALMO
};

// GoogleTest finds this by the argument's namespace; without it a failing case would be shown as
// raw bytes.
void PrintTo(const MistakeCase& c, std::ostream* os) {
    *os << c.title;
}

// Titles become test names, so each must be unique and hold only letters, digits and underscores.
// Prefixes of long options show both outcomes: --ign fits one option and is taken, while --e fits
// --extended-regexp and --extract and is refused.
const MistakeCase mistakeCases[] = {
    {"NoArguments",
     {},
     2,
     "",
     "TALMO.EXE $Revision:   2.1  $\nWritten by the talmo developers.\n" + SHORT_USAGE},
    {"PatternForgotten", {"x.jar"}, 2, "", NO_ARCHIVE},
    {"NoArchive", {"-f", "Foo"}, 2, "", NO_ARCHIVE},
    {"ShellWildcard",
     {"*.class", "x.jar"},
     1,
     "",
     warning("*.class is a shell wildcard; the expression for the names it matches is \\.class$")},
    {"ShellWildcardInAnExpressionFile",
     {"-f", "#patterns", "x.jar"},
     1,
     "",
     warning("?EADME is a shell wildcard; the expression for the names it matches is ^.EADME$")},
    {"DigitEscape",
     {"Foo\\d", "x.jar"},
     1,
     "",
     warning("\\d matches \"d\"; for a digit write [0-9], or use -E")},
    {"AlternationEscape",
     {"-f", "Foo1\\|README", "x.jar"},
     1,
     "",
     warning("\\| matches \"|\"; for either of two expressions write a comma between them, or "
             "use -E")},
    {"EmptyPattern",
     {"-f", "", "x.jar"},
     1,
     "",
     warning("the expression is empty and selects nothing; ^ selects every name")},
    {"EmptyPatternInverted", {"-if", "", "x.jar"}, 0, "org/acme/Foo1.class\nREADME\n", ""},
    {"LongRecursive", {"--recursive", "-f", "Foo", "dir"}, 0, "org/acme/Foo1.class\n", ""},
    {"LongIgnoreCase", {"--ignore-case", "-f", "foo", "x.jar"}, 0, "org/acme/Foo1.class\n", ""},
    {"LongOptionByPrefix", {"--ign", "--member", "foo", "x.jar"}, 0, "org/acme/Foo1.class\n", ""},
    {"UnknownLongOption", {"--xyz", "Foo", "x.jar"}, 2, "", badOption("unknown option --xyz")},
    {"AmbiguousLongOption",
     {"--e", "Foo", "x.jar"},
     2,
     "",
     badOption("option --e is ambiguous: --extended-regexp, --extract")},
    {"UnknownLetter", {"-x", "Foo", "x.jar"}, 2, "", badOption("unknown option -x")},
    {"UnknownLetterInTalmo", {"Foo", "x.jar"}, 2, "", badOption("unknown option x in TALMO"), "x"},
    {"DirectoryWithoutR",
     {"-z", "Foo", "dir"},
     2,
     "",
     "talmo: dir: Is a directory (use -r to search below it)\n"},
    {"NulEndedPaths", {"-0p", "Foo", "x.jar"}, 0, "x.jar\0org/acme/Foo1.class\0"s, ""},
    {"NestedWholePath",
     {"-Np", "lib/.*Server\\.class$", "app.jar"},
     0,
     "app.jar:BOOT-INF/lib/in.jar!/org/acme/Server.class\n",
     ""},
    {"NestedWholePathInverted", {"-Npi", "^BOOT-INF/lib/in\\.jar", "app.jar"}, 1, "", ""},
};

// x.jar and dir/x.jar hold a class and a README; app.jar holds in.jar, stored, under
// BOOT-INF/lib; patterns holds a wildcard.
class MistakeTest : public ::testing::TestWithParam<MistakeCase> {
  protected:
    void SetUp() override {
        // The digit in Foo1 gives the escape cases their meaning: were \d read as a digit, Foo\d
        // would select this member and the status would be 0, not 1.
        const std::string jar = ZipBuilder()
                                    .add({.name = "org/acme/Foo1.class", .data = "x"})
                                    .add({.name = "README", .data = "y"})
                                    .withCentralDirectory();
        dir.write("x.jar", jar);
        dir.write("dir/x.jar", jar);
        // The inner archive must be complete, directory included, before its bytes become a
        // member's data.
        const std::string inner =
            ZipBuilder().add({.name = "org/acme/Server.class", .data = "z"}).withCentralDirectory();
        // The expression lib/.*Server\.class$ reaches across the "!/" between the two archives, so
        // it matches only when the whole nested path is tested.
        dir.write("app.jar", ZipBuilder()
                                 .add({.name = "BOOT-INF/lib/in.jar", .data = inner})
                                 .withCentralDirectory());
        dir.write("patterns", "?EADME\n");
    }

    TempDir dir;
};

TEST_P(MistakeTest, IsSaidWithItsStatus) {
    const MistakeCase& c = GetParam();
    RunOptions options;
    // Running inside the directory lets the rows use relative names, and keeps the temporary path
    // out of the messages compared.
    options.directory = dir.path();
    if (c.environment) {
        options.environment["TALMO"] = *c.environment;
    }
    const testing::RunResult result = testing::runTalmo(c.args, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(Mistakes, MistakeTest, ::testing::ValuesIn(mistakeCases),
                         [](const auto& row) { return std::string(row.param.title); });

// RE2's syntax has escapes of its own and an empty expression that selects every name.
TEST(MistakeWithExtendedSyntaxTest, EscapesAndTheEmptyExpressionAreNoMistakes) {
    if (!testing::builtWithRe2) {
        GTEST_SKIP() << "built without RE2";
    }
    const TempDir dir;
    dir.write("x.jar", ZipBuilder().add({.name = "Foo1.class"}).withCentralDirectory());
    RunOptions options;
    options.directory = dir.path();
    // One expected result serves both: \d matches the 1 of Foo1.class, and the empty expression
    // matches any name. Without -E the same two patterns end with status 1 and a warning in the
    // cases above.
    for (const char* pattern : {"Foo\\d", ""}) {
        SCOPED_TRACE(pattern);
        const testing::RunResult result = testing::runTalmo({"-Ef", pattern, "x.jar"}, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "Foo1.class\n");
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace talmo
