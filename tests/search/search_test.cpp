#include "search/search.h"

#include <gtest/gtest.h>

#include <string>

#include "support/captured_console.h"
#include "support/scoped_process.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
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
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Search run(settings, expressions, false);
        return run.searchArchive(source, name);
    }

    Settings settings;
    ExpressionList expressions;
    CapturedConsole captured;
};

const std::string threeMembers =
    ZipBuilder().add({.name = "a.txt"}).add({.name = "b.doc"}).add({.name = "c.txt"}).bytes();

TEST_F(SearchTest, ListsOnlyTheSelectedEntries) {
    ASSERT_EQ(expressions.compile("txt$"), ListOutcome::stored);
    EXPECT_EQ(search("arc.zip", threeMembers).end, WalkEnd::noMoreHeaders);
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
    EXPECT_EQ(search("arc.zip", threeMembers).end, WalkEnd::noMoreHeaders);
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(captured.err(), "");
}

TEST_F(SearchTest, SelfExtractorIsWalkedFromItsOffset) {
    ASSERT_EQ(expressions.compile("$"), ListOutcome::stored);
    const std::string exe = std::string(SFX_START_DEFAULT, 'X') + threeMembers;
    search("x.exe", exe);
    search("x.zip", exe);
    EXPECT_EQ(captured.out(), "a.txt\nb.doc\nc.txt\n");
}

}  // namespace
}  // namespace talmo
