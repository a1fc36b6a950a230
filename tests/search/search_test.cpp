#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "match/expression_list.h"
#include "match/extended_expression_list.h"
#include "support/captured_console.h"
#include "support/re2_build.h"
#include "support/scoped_process.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
using testing::TempDir;
using testing::ZipBuilder;

TEST(StartOffsetTest, SelfExtractorsStartWhereTheirVersionPutsTheFirstHeader) {
    struct Case {
        const char* name;
        std::int16_t sfx092;
        std::int16_t sfx102;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"x.exe", 0, 0, 12784}, {"X.ExE", 0, 0, 12784}, {"dir/x.exe", 0, 0, 12784},
        {"x.exe", 1, 0, 15198}, {"x.exe", 0, 1, 18191}, {"x.exe", 1, 1, 15198},
        {"x.zip", 1, 0, 0},     {"x.exe.zip", 0, 0, 0}, {"x.ex", 0, 0, 0},
        {"x.exes", 0, 0, 0},    {"exe", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.sfx092) +
                     std::to_string(c.sfx102));
        Settings settings;
        settings.sfxVersion092 = c.sfx092;
        settings.sfxVersion102 = c.sfx102;
        EXPECT_EQ(startOffsetOf(c.name, settings), c.expected);
    }
}

// Searches bytes held in memory as an archive of that name, listing with -f.
class SearchTest : public ::testing::Test {
  protected:
    SearchTest() {
        settings.fullListing = 0;
        settings.entryNamesOnly = 1;
    }

    WalkOutcome search(const std::string& name, const std::string& bytes) {
        return searchBy(expressions, name, bytes);
    }
    WalkOutcome searchBy(const NameSelection& selection, const std::string& name,
                         const std::string& bytes) {
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Search run(settings, selection, CaretNotation{});
        return run.searchArchive(source, name);
    }

    Settings settings;
    ExpressionList expressions;
    CapturedConsole captured;
};

const std::string threeMembers = ZipBuilder()
                                     .add({.name = "a.txt"})
                                     .add({.name = "b.doc"})
                                     .add({.name = "c.txt"})
                                     .withCentralDirectory();

TEST_F(SearchTest, ListsOnlyTheSelectedEntries) {
    ASSERT_EQ(expressions.compile("txt$"), ListOutcome::stored);
    EXPECT_EQ(search("arc.zip", threeMembers).end, WalkEnd::complete);
    EXPECT_EQ(captured.out(), "a.txt\nc.txt\n");
}

TEST_F(SearchTest, InvertedSelectionListsTheOthers) {
    ASSERT_EQ(expressions.compile("txt$"), ListOutcome::stored);
    settings.invertMatch = 1;
    search("arc.zip", threeMembers);
    EXPECT_EQ(captured.out(), "b.doc\n");
}

TEST_F(SearchTest, ArchiveNamesOnlyStopsAtTheFirstSelectedEntry) {
    ASSERT_EQ(expressions.compile("txt$"), ListOutcome::stored);
    settings.entryNamesOnly = 0;
    settings.zipNamesOnly = 1;
    const WalkOutcome outcome = search("arc.zip", threeMembers);
    EXPECT_EQ(outcome.end, WalkEnd::stoppedBySink);
    EXPECT_EQ(outcome.position, 0u);
    EXPECT_EQ(captured.out(), "arc.zip\n");
}

TEST_F(SearchTest, ExtractionListsNothingAndWalksOn) {
    ASSERT_EQ(expressions.compile("$"), ListOutcome::stored);
    settings.unzipMatches = 1;
    const testing::ScopedEnvironmentVariable noPath("PATH", std::nullopt);
    EXPECT_EQ(search("arc.zip", threeMembers).end, WalkEnd::complete);
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(captured.err(), "talmo: cannot extract: pkunzip.exe is not on PATH\n");
}

TEST_F(SearchTest, SelfExtractorIsWalkedFromItsOffset) {
    ASSERT_EQ(expressions.compile("$"), ListOutcome::stored);
    // No central directory: nothing but the offset can lead the walk to the members.
    const std::string exe = std::string(SFX_START_DEFAULT, 'X') +
                            ZipBuilder().add({.name = "a.txt"}).add({.name = "b.doc"}).bytes();
    search("x.exe", exe);
    search("x.zip", exe);
    EXPECT_EQ(captured.out(), "a.txt\nb.doc\n");
}

using testing::builtWithRe2;

// The extended expressions, which the test expects to compile.
ExtendedExpressionList extendedListOf(std::initializer_list<const char*> texts,
                                      LetterCase letterCase = LetterCase::exact) {
    ExtendedExpressionList list;
    for (const char* text : texts) {
        ExtendedCompilation compiled = compileExtendedExpression(text, letterCase);
        EXPECT_EQ(compiled.outcome, ExtendedOutcome::compiled) << text << ": " << compiled.error;
        list.add(std::move(compiled.expression));
    }
    return list;
}

TEST_F(SearchTest, ExtendedExpressionsSelectAsTheDefaultSyntaxDoes) {
    if (!builtWithRe2) {
        GTEST_SKIP() << "built without RE2";
    }
    const ExtendedExpressionList byExtension = extendedListOf({"^(a|c)\\.txt$"});
    searchBy(byExtension, "arc.zip", threeMembers);
    settings.invertMatch = 1;
    searchBy(byExtension, "arc.zip", threeMembers);
    settings.invertMatch = 0;
    searchBy(extendedListOf({"B\\.DOC"}, LetterCase::folded), "arc.zip", threeMembers);
    EXPECT_EQ(captured.out(), "a.txt\nc.txt\nb.doc\nb.doc\n");
}

TEST_F(SearchTest, FoldedListSelectsBothCases) {
    ExpressionList folded(LetterCase::folded);
    ASSERT_EQ(folded.compile("^A\\.,C\\.TXT"), ListOutcome::stored);
    searchBy(folded, "arc.zip", threeMembers);
    EXPECT_EQ(captured.out(), "a.txt\nc.txt\n");
}

// The extended list where RE2 is built in; else the list in the default syntax that selects
// the same names.
const NameSelection* extendedOr(const NameSelection& extended, const NameSelection& fallback) {
    return builtWithRe2 ? &extended : &fallback;
}

// The member names of thread t's archive: thread<t>/file<kkk>.<txt, doc or c by k % 3>.
std::string threadMemberName(int thread, int k) {
    static const char* const extensions[] = {"txt", "doc", "c"};
    char name[64];
    std::snprintf(name, sizeof name, "thread%d/file%03d.%s", thread, k, extensions[k % 3]);
    return name;
}

constexpr int THREADS = 8;
constexpr int MEMBERS = 200;
constexpr int ROUNDS = 5;

// Threads 0 to 3 select by the first list, 4 to 7 by the second: the rules written out.
bool selectedInThread(int thread, int k) {
    return thread < 4 ? k % 3 == 0 : k % 3 == 2 || k < 50;
}

// The -f -v line of an empty member whose name is longer than its 12 columns.
std::string verboseLine(const std::string& name) {
    std::string line = name;
    line +=
        "            0  00/???"
        "/1980  00:00:00";
    return line;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Eight searches at once, each over an archive of its own held in memory, in a file or in a
// range of a larger whole, sharing the settings and the expressions: each rule compiled exact,
// folded, extended and extended folded, one of them per thread. The matcher's records and the
// walk's state are each search's own. Run under ThreadSanitizer by CI.
TEST(SearchThreadsTest, EightSearchesWalkAndMatchAtOnce) {
    Settings settings;
    settings.fullListing = 0;
    settings.entryNamesOnly = 1;
    settings.verbose = 1;
    ExpressionList byText;
    ASSERT_EQ(byText.compile("^thread[0-3]/.*\\.txt$"), ListOutcome::stored);
    ExpressionList byOthers;
    ASSERT_EQ(byOthers.compile("\\.c$,^thread[4-7]/file0[0-4]"), ListOutcome::stored);
    ExpressionList byTextFolded(LetterCase::folded);
    ASSERT_EQ(byTextFolded.compile("^THREAD[0-3]/.*\\.TXT$"), ListOutcome::stored);
    ExpressionList byOthersFolded(LetterCase::folded);
    ASSERT_EQ(byOthersFolded.compile("\\.C$,^THREAD[4-7]/FILE0[0-4]"), ListOutcome::stored);
    ExtendedExpressionList byTextExtended;
    ExtendedExpressionList byOthersExtended;
    ExtendedExpressionList byTextExtendedFolded;
    ExtendedExpressionList byOthersExtendedFolded;
    if (builtWithRe2) {
        byTextExtended = extendedListOf({"^thread[0-3]/.*\\.txt$"});
        byOthersExtended = extendedListOf({"\\.c$|^thread[4-7]/file0[0-4]"});
        byTextExtendedFolded = extendedListOf({"^THREAD[0-3]/.*\\.TXT$"}, LetterCase::folded);
        byOthersExtendedFolded =
            extendedListOf({"\\.C$|^THREAD[4-7]/FILE0[0-4]"}, LetterCase::folded);
    }
    const NameSelection* const selections[THREADS] = {
        &byText,
        &byTextFolded,
        extendedOr(byTextExtended, byText),
        extendedOr(byTextExtendedFolded, byTextFolded),
        &byOthers,
        &byOthersFolded,
        extendedOr(byOthersExtended, byOthers),
        extendedOr(byOthersExtendedFolded, byOthersFolded),
    };

    std::vector<std::string> archives;
    std::vector<std::string> expected;
    for (int t = 0; t < THREADS; ++t) {
        ZipBuilder builder;
        builder.raw(std::string(static_cast<std::size_t>(t), 'P'));
        for (int k = 0; k < MEMBERS; ++k) {
            builder.add({.name = threadMemberName(t, k)});
            for (int round = 0; round < ROUNDS && selectedInThread(t, k); ++round) {
                expected.push_back(verboseLine(threadMemberName(t, k)));
            }
        }
        archives.push_back(builder.withCentralDirectory());
    }
    std::sort(expected.begin(), expected.end());

    const TempDir dir;
    const CapturedConsole captured;
    std::vector<WalkEnd> ends(THREADS * ROUNDS, WalkEnd::notAZip);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        const std::string path = dir.write(std::to_string(t) + ".zip", archives[t].substr(t));
        threads.emplace_back([&, t, path] {
            Search search(settings, *selections[t], CaretNotation{});
            const std::string& bytes = archives[t];
            MemorySource whole(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            RangeSource range(whole, static_cast<std::uint64_t>(t), bytes.size() - t);
            InputFile file;
            file.open(path);
            FileSource inFile(file);
            ByteSource* const sources[] = {&range, &inFile};
            for (int round = 0; round < ROUNDS; ++round) {
                ends[t * ROUNDS + round] =
                    search.searchArchive(*sources[(t + round) % 2], "arc.zip").end;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ends, std::vector<WalkEnd>(THREADS * ROUNDS, WalkEnd::complete));
    EXPECT_EQ(linesOf(captured.out()), expected);
}

}  // namespace
}  // namespace talmo
