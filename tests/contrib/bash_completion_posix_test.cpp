// The shipped bash completion, loaded with bash-completion's helpers in a real bash and
// asked for the replies to command lines as bash would hand them over.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "support/info_zip.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::TempDir;

const std::string COMPLETION = std::string(TALMO_SOURCE_DIR) + "/contrib/talmo.bash-completion";
const std::string HELPERS = "/usr/share/bash-completion/bash_completion";

// Splits the line into COMP_WORDS at blanks, as bash does once bash-completion has turned
// hostcomplete off (which takes "@" out of the word breaks), calls the function that
// "complete" names for talmo and writes the replies sorted, one a line.
const char* const COMPLETE_LINE = R"(
source "$1" && source "$2" || exit 3
read -ra COMP_WORDS <<<"$3"
[[ $3 == *' ' ]] && COMP_WORDS+=("")
COMP_LINE=$3 COMP_POINT=${#3} COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
[[ $(complete -p talmo) =~ -F\ ([^ ]+) ]] || exit 4
"${BASH_REMATCH[1]}" talmo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
exit 0
)";

struct CompletionCase {
    const char* line;     // typed up to the cursor
    const char* replies;  // sorted, each ended by a line end
};

// A directory of archives in several letter cases, other files, a list, an expression
// file and two directories, one of them holding an archive.
class BashCompletionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bash = testing::programOnTestPath("bash");
        if (bash.empty() || !std::filesystem::exists(HELPERS)) {
            GTEST_SKIP() << "needs bash and the bash-completion package";
        }
        for (const char* file : {"a.zip", "B.JAR", "c.Whl", "tool.eXe", "-old.zip", "notes.txt",
                                 "list.txt", "exprs.re", "tree/in.zip"}) {
            work.write(file, "");
        }
        std::filesystem::create_directory(work.file("out"));
    }

    // Each line's replies, against those written out.
    void expectReplies(std::span<const CompletionCase> cases) const {
        RunOptions options;
        options.directory = work.path();
        for (const CompletionCase& completion : cases) {
            SCOPED_TRACE(completion.line);
            const testing::RunResult result = testing::runProgramCapturing(
                bash, {"-c", COMPLETE_LINE, "bash", HELPERS, COMPLETION, completion.line}, options);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, completion.replies);
        }
    }

    std::string bash;
    TempDir work;
};

TEST_F(BashCompletionTest, OptionsAndTheirWords) {
    const CompletionCase cases[] = {
        {"talmo -", "-0\n-1\n-2\n-C\n-E\n-N\n-a\n-c\n-f\n-h\n-i\n-j\n-l\n-n\n-p\n-r\n-u\n-v\n-z\n"},
        // Long options anywhere among the options; the two that take a value end in "=".
        {"talmo -v --",
         "--ask\n--central-directory\n--extended-regexp\n--extract=\n--files-with-matches\n"
         "--full\n--help\n--ignore-case\n--invert-match\n--jobs=\n--json\n--member-names\n--nested\n"
         "--null\n--offset-092\n--offset-102\n--paths\n--recursive\n--short-names\n"
         "--syntax-help\n--verbose\n--version\n"},
        {"talmo --v", "--verbose\n--version\n"},
        {"talmo --rec", "--recursive\n"},
        {"talmo --e", "--extended-regexp\n--extract=\n"},
        // The value of --extract, after its "=" or in the next word, is a directory; that of
        // --jobs a number; a prefix counts as the option it names.
        {"talmo --extract=t", "tree\n"},
        {"talmo --extract ", "out\ntree\n"},
        {"talmo --extr o", "out\n"},
        {"talmo --jobs ", ""},
        {"talmo --jobs=", ""},
        {"talmo --jobs 4 --nu", "--null\n"},
        {"talmo --extract=out -z", "-z\n"},
        {"talmo --recursive --extract out #e", "#exprs.re\n"},
        // -u takes a directory, bare or joined to its letter; -j a number.
        {"talmo -u ", "out\ntree\n"},
        {"talmo -zu t", "tree\n"},
        {"talmo -zuo", "-zuout/\n"},
        {"talmo -u -", ""},
        {"talmo -j ", ""},
        {"talmo -j 4 -E", "-E\n"},
        {"talmo -zj2 -E", "-E\n"},
        {"talmo -uout #e", "#exprs.re\n"},
    };
    expectReplies(cases);
}

TEST_F(BashCompletionTest, PatternIsAnExpressionFileOrNothing) {
    const CompletionCase cases[] = {
        {"talmo ", ""},
        {"talmo a", ""},
        {"talmo #",
         "#-old.zip\n#B.JAR\n#a.zip\n#c.Whl\n#exprs.re\n#list.txt\n#notes.txt\n"
         "#out/\n#tool.eXe\n#tree/\n"},
        {"talmo '#ex", "#exprs.re\n"},
        {"talmo \\#ex", "#exprs.re\n"},
        {"talmo -f #tree/", "#tree/in.zip\n"},
        // After "--" or a lone "-", a word that begins with "-" is the pattern.
        {"talmo -- -", ""},
        {"talmo - -", ""},
        {"talmo --nested -- -", ""},
        {"talmo --nested x", ""},
    };
    expectReplies(cases);
}

TEST_F(BashCompletionTest, ArchivesDirectoriesAndLists) {
    const CompletionCase cases[] = {
        {"talmo x ", "-old.zip\nB.JAR\na.zip\nc.Whl\nout\ntool.eXe\ntree\n"},
        {"talmo -i x a.zip t", "tool.eXe\ntree\n"},
        {"talmo x tree/", "tree/in.zip\n"},
        {"talmo x -", "-old.zip\n"},
        {"talmo -- -x -", "-old.zip\n"},
        {"talmo --ignore-case --jobs 2 x t", "tool.eXe\ntree\n"},
        {"talmo x @l", "@list.txt\n"},
        {"talmo x @t", "@tool.eXe\n@tree/\n"},
    };
    expectReplies(cases);
}

}  // namespace
}  // namespace talmo
