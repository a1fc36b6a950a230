// -E: the pattern is one extended expression in RE2's syntax, alone and with every mode, with
// -C, -i and -u; expression files, bad expressions, and a build without RE2.
#include <gtest/gtest.h>

#include "support/names_archive.h"
#include "support/python_re.h"
#include "support/re2_build.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::NamesArchiveTest;
using namespace std::string_literals;
using Runs = std::vector<std::vector<std::string>>;

class ExtendedSyntaxTest : public NamesArchiveTest {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test of this fixture needs the
        // check itself.
        if (!testing::builtWithRe2) {
            GTEST_SKIP() << "built without RE2";
        }
    }
};

TEST_F(ExtendedSyntaxTest, OneExpressionSelects) {
    // Each row holds the arguments and the exact output, in the order of the archive's members.
    // The empty expression matches every name, which makes its row the full list. The row with -i
    // gets only img/PHOTO.JPG because case counts without -C: "jpg" does not match "JPG", while
    // every other name ends in one of the extensions given.
    expectListings({
        {{"-fE", "\\.(md|c)$"}, "README.md\nsrc/readme.c\n"},
        {{"-fE", "^src/.+\\.(c|java)$"}, "src/readme.c\nsrc/Main.java\n"},
        {{"-fE", "\\.jpe?g$"}, "img/photo.jpg\n"},
        {{"-fE", "^[a-z]{3}/[A-Z]"}, "src/Main.java\nimg/PHOTO.JPG\n"},
        {{"-fE", "^_|\\d"}, "_build/x.txt\n"},
        // Commas are ordinary characters.
        {{"-fE", "t,o"}, "list,of,names.txt\n"},
        // "." is one UTF-8 character of a UTF-8 name and one byte of any other.
        {{"-fE", "^caf.\\.txt$"}, "caf\x82.txt\ncaf\xC3\xA9.txt\n"},
        {{"-fE", "^caf..\\.txt$"}, ""},
        {{"-fE", "two.lines"}, "two\nlines.txt\n"},
        {{"-fE", ""},
         "README.md\ndocs/Readme.txt\nsrc/readme.c\nsrc/Main.java\nimg/PHOTO.JPG\nimg/"
         "photo.jpg\n_build/x.txt\nlist,of,names.txt\ncaf\x82.txt\ncaf\xC3\xA9.txt\ntwo\n"
         "lines.txt\n"},
        {{"-fEi", "\\.(md|txt|c|java|jpg)$"}, "img/PHOTO.JPG\n"},
        // Given twice, the letter cancels itself: "t,o" is two expressions again.
        {{"-fEE", "^i,^s"}, "src/readme.c\nsrc/Main.java\nimg/PHOTO.JPG\nimg/photo.jpg\n"},
    });
}

TEST_F(ExtendedSyntaxTest, Cp437NameIsFoundByItsBytes) {
    // The byte 0x82 is found whether the expression holds it raw, as \x{82} or within a range. The
    // é of the UTF-8 name is U+00E9, outside \x80-\x9f, so the range does not select that name;
    // its own two bytes in the expression do.
    expectListings({
        {{"-fE", "caf\x82"}, "caf\x82.txt\n"},
        {{"-fE", "caf\\x{82}\\."}, "caf\x82.txt\n"},
        {{"-fE", "^caf[\\x80-\\x9f]\\.txt$"}, "caf\x82.txt\n"},
        {{"-fE", "caf\xC3\xA9"}, "caf\xC3\xA9.txt\n"},
    });
}

TEST_F(ExtendedSyntaxTest, WithCaseFoldedByRe2) {
    // In the first row "^" keeps src/readme.c out; without it the second row finds both names,
    // whatever their case.
    expectListings({
        {{"-fEC", "^readme\\.(MD|c)$"}, "README.md\n"},
        {{"-fEC", "readme\\.(md|c)$"}, "README.md\nsrc/readme.c\n"},
        // RE2 folds beyond ASCII: É finds é.
        {{"-fEC", "CAF\xC3\x89"}, "caf\xC3\xA9.txt\n"},
        {{"-fEC", "\\.jpe?g$"}, "img/PHOTO.JPG\nimg/photo.jpg\n"},
    });
}

TEST_F(ExtendedSyntaxTest, EveryModeListsWhatIsFound) {
    // Size, date and time as they follow README.md. The size column stays in place for longer
    // names: src/readme.c has 12 characters against 9, so three of the leading spaces are cut for
    // it below.
    const std::string fields = "               5  17/May/2024  12:34:56";
    // The row with -0 needs a std::string literal, because a plain C string would end at the first
    // NUL and lose the second name.
    expectListings({
        {{"-E", "E\\.md|\\.c$"},
         "names.zip:\n\tREADME.md" + fields + "\n\nnames.zip:\n\tsrc/readme.c" + fields.substr(3) +
             "\n\n"},
        {{"-Ez", "\\.(md|c)$"}, "names.zip\n"},
        {{"-Ef", "E\\.md"}, "README.md\n"},
        {{"-Efv", "E\\.md"}, "README.md" + fields + "\n"},
        {{"-En", "E\\.md"}, "names   .zip:README.md\n"},
        {{"-Env", "E\\.md"}, "names   .zip: README.md " + fields + "\n"},
        {{"-Ep", "E\\.md"}, "names.zip:README.md\n"},
        {{"-Epv", "E\\.md"}, "names.zip:README.md" + fields + "\n"},
        {{"-E0f", "\\.(md|c)$"}, "README.md\0src/readme.c\0"s},
    });
}

TEST_F(ExtendedSyntaxTest, EnvironmentLetter) {
    EXPECT_EQ(runWithTalmo("fE", {"\\.(md|c)$"}).out, "README.md\nsrc/readme.c\n");
    // The E of the environment and the one on the command line cancel each other, so the comma
    // separates two expressions again.
    EXPECT_EQ(runWithTalmo("fE", {"-E", "^i,^s"}).out,
              "src/readme.c\nsrc/Main.java\nimg/PHOTO.JPG\nimg/photo.jpg\n");
}

TEST_F(ExtendedSyntaxTest, EverySelectedMemberIsExtracted) {
    // -C lets "jpe?g" select img/PHOTO.JPG too; without it only img/photo.jpg would be extracted
    // from that directory.
    const auto result = run({"-E", "-C", "-u", "out", "^src/|jpe?g"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(unpackerRuns(), (Runs{{"names.zip", "src/readme.c", "out"},
                                    {"names.zip", "src/Main.java", "out"},
                                    {"names.zip", "img/PHOTO.JPG", "out"},
                                    {"names.zip", "img/photo.jpg", "out"}}));
}

TEST_F(ExtendedSyntaxTest, ExpressionFileHoldsOneExpressionPerLine) {
    // Lines of any length, commas and all; empty lines and CR LF ends.
    const std::string alternatives = "(" + std::string(200, 'x') + "|Main)\\.java$";
    // Each line tests one rule by its effect on the output. An empty line taken as an expression
    // would select every name, a carriage return left after "$" would lose src/readme.c, and a
    // comma that split "t,o" would select many more names. The last line has no line end and is
    // still read.
    dir.write("patterns", "\\.md$\n\n^src/r.*\\.c$\r\nt,o\n" + alternatives);
    const auto result = run({"-fE", "#patterns"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "README.md\nsrc/readme.c\nsrc/Main.java\nlist,of,names.txt\n");
    EXPECT_EQ(result.err, "");
}

struct FailureCase {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(ExtendedSyntaxTest, BadExpressionEndsTheRunWithoutTheTutorial) {
    // The message quotes the whole expression, then gives RE2's reason and the part at fault: for
    // "a**" that part is "**". A file that cannot be found has a message of its own, without the
    // "talmo:" prefix.
    const FailureCase cases[] = {
        {{"-E", "(a"}, "talmo: bad expression \"(a\": missing ): (a\n"},
        {{"-EC", "a**"}, "talmo: bad expression \"a**\": bad repetition operator: **\n"},
        {{"-E", "#patterns"}, "talmo: bad expression \"[b\": missing ]: [b\n"},
        {{"-E", "#missing"}, "Cannot locate missing\n"},
    };
    // The first line is a good expression and the second is not; one bad line is enough to end the
    // run before anything is listed.
    dir.write("patterns", "a\n[b\n");
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// The binary against Python's re over the same names, on random expressions of the grammar
// that both read alike.
TEST_F(ExtendedSyntaxTest, AgreesWithPythonRe) {
    if (!testing::pythonAvailable()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::vector<std::string> names = testing::differentialNames();
    testing::ZipBuilder builder;
    // Members are added in the order of the names, so the index of a name in an answer is also its
    // place in the listing.
    for (const std::string& name : names) {
        builder.add({.name = name});
    }
    dir.write("differential.zip", builder.withCentralDirectory());
    std::vector<testing::RePattern> patterns;
    testing::ExpressionGrammar grammar(1414);
    for (int i = 0; i < 40; ++i) {
        // Even turns fold case and odd ones do not, which gives 20 expressions of each kind.
        patterns.push_back(
            {grammar.expression(), i % 2 == 0 ? LetterCase::folded : LetterCase::exact});
    }
    const std::vector<std::string> answers = testing::pythonReAnswers(names, patterns);
    // Fatal checks, here and on each answer's length, because the loops below index the answers by
    // pattern and by name.
    ASSERT_EQ(answers.size(), patterns.size());
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        const bool folded = patterns[p].letterCase == LetterCase::folded;
        SCOPED_TRACE(::testing::PrintToString(patterns[p].text) + (folded ? " folded" : ""));
        ASSERT_EQ(answers[p].size(), names.size()) << answers[p];
        // An answer has one character per name, and '1' means found. For three names, "101" would
        // expect the first and the third, each ended by a NUL as -0 writes them.
        std::string expected;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (answers[p][i] == '1') {
                expected += names[i] + '\0';
            }
        }
        // After "--" an expression that begins with "-" is not taken for options.
        const auto result =
            run({folded ? "-0fEC" : "-0fE", "--", patterns[p].text, "differential.zip"}, "", false);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

using WithoutRe2Test = NamesArchiveTest;

TEST_F(WithoutRe2Test, ExtendedExpressionsAreRefused) {
    // The fixture is the plain base class, since ExtendedSyntaxTest would skip in exactly the
    // build that this test is for.
    if (testing::builtWithRe2) {
        GTEST_SKIP() << "built with RE2";
    }
    const auto result = run({"-E", "a|b"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "talmo: extended expressions (-E) are not available in this build of talmo\n");
}

}  // namespace
}  // namespace talmo
