/*
 * Runs whole searches over archives built in memory and compares listing, messages, outcome and
 * tally with exact expectations. ZipBuilder makes the bytes, a MemorySource presents them, and a
 * Search made from the settings, a name selection and a caret notation walks them while the
 * console is captured. The fixtures build on one another, from plain searches to searches into
 * inner archives and then into deflated ones, and tests change the shared settings before they
 * search. The last test runs eight searches on threads that share settings and selections.
 */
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
#include "support/python_writer.h"
#include "support/re2_build.h"
#include "support/recording_unpacker.h"
#include "support/scoped_process.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;

TEST(StartOffsetTest, SelfExtractorsStartWhereTheirVersionPutsTheFirstHeader) {
    struct Case {
        const char* name;
        std::int16_t sfx092;
        std::int16_t sfx102;
        std::uint64_t expected;
    };
    // When both settings are on, sfx092 wins: {1, 1} gives 15198, just as {1, 0} does. A name that
    // does not end in ".exe" starts at 0 even with sfx092 set, and "exe" without its dot is such a
    // name.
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
        // The two modes are set together so that a listing is nothing but entry names, one a line.
        settings.fullListing = 0;
        settings.entryNamesOnly = 1;
    }

    WalkOutcome search(const std::string& name, const std::string& bytes) {
        return searchBy(expressions, name, bytes);
    }
    WalkOutcome searchBy(const NameSelection& selection, const std::string& name,
                         const std::string& bytes) {
        // Source and search live for this call only, so nothing a search keeps can reach the next
        // one, and the bytes outlive both.
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Search run(settings, selection, CaretNotation{});
        return run.searchArchive(source, name);
    }

    Settings settings;
    ExpressionList expressions;
    // Lives as long as the fixture, so the output of several searches in one test adds up in it.
    CapturedConsole captured;
};

// The name that "txt$" does not match lies between two that it does, so a walk that ended too
// early would lose c.txt.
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
    // Set after the expression is compiled: the inversion belongs to the search and not to the
    // expression.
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
    // The walk stopped at a.txt, whose header is the first thing in the archive; c.txt matches too
    // but is not reached, so the archive is named once.
    EXPECT_EQ(outcome.position, 0u);
    EXPECT_EQ(captured.out(), "arc.zip\n");
}

// Extraction takes precedence over entryNamesOnly, which the fixture leaves on, hence the empty
// listing. All three entries match, yet the missing unpacker is reported once, and the walk still
// runs to its end.
TEST_F(SearchTest, ExtractionListsNothingAndWalksOn) {
    ASSERT_EQ(expressions.compile("$"), ListOutcome::stored);
    settings.unzipMatches = 1;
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
    // The same bytes under another name start at 0, where the filler lies, and add nothing to the
    // listing. The two lines expected below come from x.exe alone.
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
        // A check that carries on, because the ASSERT macros return without a value and cannot
        // stand in a function that returns the list. The message names the expression that failed.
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
    // Three searches add up here: a.txt and c.txt from the plain one, b.doc from the inverted one,
    // and b.doc again from the upper-case expression with folded letters.
    EXPECT_EQ(captured.out(), "a.txt\nc.txt\nb.doc\nb.doc\n");
}

TEST_F(SearchTest, FoldedListSelectsBothCases) {
    ExpressionList folded(LetterCase::folded);
    // One text holds two expressions, parted by the comma: the first selects a.txt, the second
    // c.txt, and neither would match without folding.
    ASSERT_EQ(folded.compile("^A\\.,C\\.TXT"), ListOutcome::stored);
    searchBy(folded, "arc.zip", threeMembers);
    EXPECT_EQ(captured.out(), "a.txt\nc.txt\n");
}

// The extended list where RE2 is built in; else the list in the default syntax that selects
// the same names.
const NameSelection* extendedOr(const NameSelection& extended, const NameSelection& fallback) {
    // The result points at one of the arguments, so both have to outlive it; a temporary list must
    // not be passed.
    return builtWithRe2 ? &extended : &fallback;
}

#ifdef TALMO_HAVE_LIBDEFLATE
// As a constant, and not only a macro, it lets the tests that depend on it be compiled in every
// build and skipped when they run.
constexpr bool BUILT_WITH_LIBDEFLATE = true;
#else
constexpr bool BUILT_WITH_LIBDEFLATE = false;
#endif

// A jar as the lib folder of a war holds it.
const std::string jar =
    ZipBuilder()
        .add({.name = "META-INF/MANIFEST.MF", .data = "Manifest-Version: 1.0\n"})
        .add({.name = "org/x/Y.class",
              .data = "\xca\xfe\xba\xbe",
              .modTime = testing::dosTime(12, 34, 56),
              .modDate = testing::dosDate(2024, 5, 17)})
        .withCentralDirectory();

// A war with the jar stored inside it, a member named like a jar that is none, and members
// before and after.
const std::string war = ZipBuilder()
                            .add({.name = "index.html"})
                            .add({.name = "WEB-INF/lib/a.jar", .data = jar})
                            .add({.name = "WEB-INF/lib/fake.jar", .data = "no archive"})
                            .add({.name = "WEB-INF/web.xml"})
                            .withCentralDirectory();

// Searches bytes held in memory with -N, listing with -f unless a test says otherwise.
class NestedSearchTest : public SearchTest {
  protected:
    // The base constructor has already chosen the listing mode, so only the search of inner
    // archives is added here.
    NestedSearchTest() { settings.searchInnerArchives = 1; }

    // Searches with the expressions given, within the limits given; the tally of the search.
    SearchTally searchWith(const char* pattern, const std::string& name, const std::string& bytes,
                           NestingLimits limits = {}, CaretNotation caret = {}) {
        // Compiled into a list of its own, so that one test can search several times with
        // different expressions.
        ExpressionList list;
        EXPECT_EQ(list.compile(pattern), ListOutcome::stored);
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        Search run(settings, list, caret, limits);
        // The outcome is kept in the fixture because the return value is the tally, which has to
        // be read after the walk.
        lastOutcome = run.searchArchive(source, name);
        return run.tally();
    }

    // Makes the listing mode the only one on.
    void listWith(std::int16_t Settings::*mode) {
        // Clears entryNamesOnly alone, as that is the mode the fixtures turn on. A test that has
        // set yet another mode would have to clear it itself.
        settings.entryNamesOnly = 0;
        settings.*mode = 1;
    }

    // Starts as notAZip, so that a test which expects a finished or stopped walk fails if no
    // search has run.
    WalkOutcome lastOutcome{WalkEnd::notAZip, 0, false, {}};
};

// The members of an inner archive come right after it and before the next outer member, joined to
// its name by "!/". The file fake.jar has the extension but holds no archive: it is listed like
// any member, draws no message and does not count as trouble.
TEST_F(NestedSearchTest, InnerMembersAreShownBehindTheChainAndTheInnerArchiveItselfToo) {
    const SearchTally tally = searchWith("$", "app.war", war);
    EXPECT_EQ(captured.out(),
              "index.html\n"
              "WEB-INF/lib/a.jar\n"
              "WEB-INF/lib/a.jar!/META-INF/MANIFEST.MF\n"
              "WEB-INF/lib/a.jar!/org/x/Y.class\n"
              "WEB-INF/lib/fake.jar\n"
              "WEB-INF/web.xml\n");
    EXPECT_EQ(captured.err(), "");
    EXPECT_TRUE(tally.selected);
    EXPECT_FALSE(tally.trouble);
    EXPECT_EQ(lastOutcome.end, WalkEnd::complete);
}

// Uses the same war, so the listing differs from the one above by just the two members of the jar.
TEST_F(NestedSearchTest, WithoutTheLetterInnerArchivesAreJustMembers) {
    settings.searchInnerArchives = 0;
    searchWith("$", "app.war", war);
    EXPECT_EQ(captured.out(),
              "index.html\nWEB-INF/lib/a.jar\nWEB-INF/lib/fake.jar\nWEB-INF/web.xml\n");
}

// An inner member is tried by its name inside its own archive and by the path with the chain in
// front. "^org/" can match only the first of these, "lib/.*Y\\.class$" only the second, and either
// is enough. "^WEB-INF/lib/a" also takes the manifest, whose own name does not begin that way.
TEST_F(NestedSearchTest, MembersAreMatchedByTheirOwnNamesOrTheirWholePaths) {
    const struct {
        const char* pattern;
        std::int16_t invert;
        const char* out;
    } cases[] = {
        {"^org/", 0, "WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        {"^WEB-INF/lib/a\\.jar!/org/", 0, "WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        {"lib/.*Y\\.class$", 0, "WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        {"^WEB-INF/lib/a", 0,
         "WEB-INF/lib/a.jar\nWEB-INF/lib/a.jar!/META-INF/MANIFEST.MF\n"
         "WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        // Inverted, a member is selected when neither its name nor its path matches.
        {"^WEB-INF/", 1, "index.html\n"},
        {"^org/,^index", 1,
         "WEB-INF/lib/a.jar\nWEB-INF/lib/a.jar!/META-INF/MANIFEST.MF\nWEB-INF/lib/fake.jar\n"
         "WEB-INF/web.xml\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        settings.invertMatch = c.invert;
        // Takes over from the fixture's capture for one case, so that each listing is compared
        // without what earlier cases printed.
        CapturedConsole listing;
        searchWith(c.pattern, "app.war", war);
        EXPECT_EQ(listing.out(), c.out);
    }
}

TEST_F(NestedSearchTest, EachListingModeShowsTheChain) {
    struct Case {
        std::int16_t Settings::*mode;
        std::int16_t verbose;
        const char* out;
    };
    // In this war "Y" matches the class member alone. The size 4 is the length of its data, and
    // the date and time are those the jar was built with. One mode pads the archive's base name to
    // eight columns, "app     .war", while the path mode prints the name as it was given.
    const Case cases[] = {
        {&Settings::entryNamesOnly, 0, "WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        {&Settings::entryNamesOnly, 1,
         "WEB-INF/lib/a.jar!/org/x/Y.class            4  17/May/2024  12:34:56\n"},
        {&Settings::fullListing, 0,
         "app.war:\n\tWEB-INF/lib/a.jar!/org/x/Y.class            4  17/May/2024  12:34:56\n\n"},
        {&Settings::zipAndEntryNames, 0, "app     .war:WEB-INF/lib/a.jar!/org/x/Y.class\n"},
        {&Settings::zipNamesOnly, 0, "app.war\n"},
        {&Settings::zipAndEntryPaths, 0, "app.war:WEB-INF/lib/a.jar!/org/x/Y.class\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const CapturedConsole own;
        // Copied before the mode is set and put back at the end of the pass. Otherwise the mode of
        // one case would stay on in the next, and two listings would mix.
        Settings modeSettings = settings;
        settings.entryNamesOnly = 0;
        settings.*c.mode = 1;
        settings.verbose = c.verbose;
        searchWith("Y", "app.war", war);
        EXPECT_EQ(own.out(), c.out);
        settings = modeSettings;
    }
}

TEST_F(NestedSearchTest, ArchiveNamesOnlyStopsTheWholeWalkAtTheFirstSelectedMember) {
    listWith(&Settings::zipNamesOnly);
    const std::string outer = ZipBuilder()
                                  .add({.name = "first.jar", .data = jar})
                                  .add({.name = "second.jar", .data = jar})
                                  .add({.name = "Y.txt"})
                                  .withCentralDirectory();
    searchWith("Y", "outer.zip", outer);
    EXPECT_EQ(captured.out(), "outer.zip\n");
    EXPECT_EQ(lastOutcome.end, WalkEnd::stoppedBySink);
    // The first match lies inside first.jar, so the stop has to pass from the inner walk to the
    // outer one. The position is that of first.jar in the outer archive, where the class member
    // itself is not the first thing in its jar. Had only the inner walk stopped, second.jar and
    // Y.txt would have been looked at too.
    EXPECT_EQ(lastOutcome.position, 0u);
}

// Each level holds a mark and the level below, stored: level 0 is the archive named.
std::string nestedLevels(int levels) {
    std::string archive = ZipBuilder().add({.name = "mark.txt"}).withCentralDirectory();
    // Wraps from the inside out, so the last pass makes the archive that is named. With levels at
    // 3 there are four archives, levels 0 to 3, and the innermost holds the mark alone.
    for (int level = 0; level < levels; ++level) {
        archive = ZipBuilder()
                      .add({.name = "mark.txt"})
                      .add({.name = "inner.zip", .data = archive})
                      .withCentralDirectory();
    }
    return archive;
}

TEST_F(NestedSearchTest, InnerArchivesThatAreCutOrDamagedAreSaid) {
    // The stray bytes lie between two members, so the walk has to get past them to reach b.class.
    const std::string damaged = ZipBuilder()
                                    .add({.name = "a.class"})
                                    .raw("JUNK")
                                    .add({.name = "b.class"})
                                    .withCentralDirectory();
    // Ten bytes are fewer than the 22 that a zip end record has at least, so the cut leaves the
    // members whole and they can still be listed.
    const std::string cut = jar.substr(0, jar.size() - 10);
    const std::string outer = ZipBuilder()
                                  .add({.name = "lib/damaged.jar", .data = damaged})
                                  .add({.name = "lib/cut.jar", .data = cut})
                                  .withCentralDirectory();
    const SearchTally tally = searchWith("class$", "app.war", outer);
    // Neither fault costs a member. Each message gives the outer name, a colon and the inner path,
    // and the outer archive, which is whole, draws none of its own.
    EXPECT_EQ(captured.out(),
              "lib/damaged.jar!/a.class\nlib/damaged.jar!/b.class\nlib/cut.jar!/org/x/Y.class\n");
    EXPECT_EQ(captured.err(),
              "talmo: app.war:lib/damaged.jar: damaged\n"
              "talmo: app.war:lib/cut.jar: truncated\n");
    EXPECT_TRUE(tally.trouble);
}

TEST_F(NestedSearchTest, ArchivesDeeperThanEightAreNotSearched) {
    const SearchTally tally = searchWith("mark", "deep.zip", nestedLevels(10));
    std::string marks;
    std::string chain;
    // Levels 0 to 8 make nine marks. The chain grows by one "inner.zip!/" a pass, so after the
    // last it names level 9 with a "!/" too many. The archive built also has a level 10, but the
    // search stops at the one above it, hence the single message.
    for (int level = 0; level <= 8; ++level) {
        marks += chain + "mark.txt\n";
        chain += "inner.zip!/";
    }
    EXPECT_EQ(captured.out(), marks);
    // Level 9: the ninth inner.zip.
    chain.resize(chain.size() - 2);
    EXPECT_EQ(captured.err(),
              "talmo: deep.zip:" + chain + ": not searched: nested deeper than 8 archives\n");
    EXPECT_TRUE(tally.trouble);
}

TEST_F(NestedSearchTest, ALowerDepthLimitEndsSooner) {
    NestingLimits limits;
    // The depth counts inner archives: with 1, the archive named and the inner.zip directly in it
    // are searched, and the next inner.zip is refused.
    limits.depth = 1;
    searchWith("mark", "deep.zip", nestedLevels(3), limits);
    EXPECT_EQ(captured.out(), "mark.txt\ninner.zip!/mark.txt\n");
    EXPECT_EQ(captured.err(),
              "talmo: deep.zip:inner.zip!/inner.zip: not searched: nested deeper than 1 "
              "archives\n");
}

// The overlapping-members zip bomb: at each of levels levels, fanOut directory records lead to
// one stored member, the level below; the last level holds mark.txt. Walked record by record,
// it would cost fanOut to the power of levels walks.
std::string overlappingFanOut(int levels, int fanOut) {
    std::string archive = ZipBuilder().add({.name = "mark.txt"}).withCentralDirectory();
    for (int level = 0; level < levels; ++level) {
        ZipBuilder builder;
        // The data is stored once at each level; further records only point at it, which is what
        // keeps the whole small.
        builder.add({.name = "inner.zip", .data = archive});
        // Starts at 1 because add brings the first record: a fanOut of 16 means one add and 15
        // repeats.
        for (int record = 1; record < fanOut; ++record) {
            builder.recordAgain("inner.zip");
        }
        archive = builder.withCentralDirectory();
    }
    return archive;
}

TEST_F(NestedSearchTest, OverlappingMembersAreSearchedOnceAndSaidOncePerArchive) {
    // The repeated records stand in the central directory alone, so the walk has to follow that to
    // meet them.
    settings.directoryOnly = 1;
    const std::string bomb = overlappingFanOut(8, 16);
    // Walked record by record, 16 to the power of 8 would be 4,294,967,296 walks of the innermost
    // archive, from a file of less than 8000 bytes.
    ASSERT_LT(bomb.size(), 8000u);
    const SearchTally tally = searchWith("mark", "fan.zip", bomb);
    std::string chain;
    std::vector<std::string> levels = {"fan.zip"};
    // Collects the seven inner archives that have shared records, next to fan.zip itself. The
    // eighth inner.zip holds only mark.txt and draws no message, so the chain stops one short of
    // it and the expected listing adds it by hand. Eight inner archives are also just within the
    // default depth, so no message about nesting mixes in.
    for (int level = 1; level < 8; ++level) {
        chain += level > 1 ? "!/inner.zip" : "inner.zip";
        levels.push_back("fan.zip:" + chain);
    }
    EXPECT_EQ(captured.out(), chain + "!/inner.zip!/mark.txt\n");
    // Each archive's walk is said as it ends: the deepest first.
    std::string said;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        said += "talmo: " + *level + ": damaged (overlapping members)\n";
    }
    EXPECT_EQ(captured.err(), said);
    EXPECT_TRUE(tally.trouble);
}

// Listing goes by record and searching by member: three records give three inner.zip lines, but
// mark.txt appears once, after the first of them.
TEST_F(NestedSearchTest, OverlappingMembersAreStillListed) {
    settings.directoryOnly = 1;
    searchWith("$", "fan.zip", overlappingFanOut(1, 3));
    EXPECT_EQ(captured.out(), "inner.zip\ninner.zip!/mark.txt\ninner.zip\ninner.zip\n");
    EXPECT_EQ(captured.err(), "talmo: fan.zip: damaged (overlapping members)\n");
}

TEST_F(NestedSearchTest, MembersThatCannotBeOpenedAreListedAndSaidNotSearched) {
    // Both hold a sound jar, so the refusals come from the header fields: in the zip format bit 0
    // of the flags marks encryption, and method 12 is bzip2. The last member shows that the walk
    // goes on after a refusal.
    const std::string outer = ZipBuilder()
                                  .add({.name = "locked.jar", .data = jar, .flags = 1})
                                  .add({.name = "bzip2.jar", .data = jar, .method = 12})
                                  .add({.name = "after.txt"})
                                  .withCentralDirectory();
    const SearchTally tally = searchWith("$", "outer.zip", outer);
    EXPECT_EQ(captured.out(), "locked.jar\nbzip2.jar\nafter.txt\n");
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:locked.jar: not searched: encrypted\n"
              "talmo: outer.zip:bzip2.jar: not searched: compressed with method 12\n");
    EXPECT_TRUE(tally.trouble);
}

// An archive of one stored member of that many zeros: it deflates to next to nothing.
std::string zerosArchive(std::size_t zeros) {
    // As the member is stored, the archive is a little longer than the zeros it holds. Deflated
    // into an outer archive, it counts against the limits with that full length.
    return ZipBuilder()
        .add({.name = "zeros.bin", .data = std::string(zeros, '\0')})
        .withCentralDirectory();
}

// A member of an outer archive that holds the bytes deflated, its header saying they
// inflate to announced bytes.
ZipMember deflatedMember(const std::string& name, const std::string& deflated,
                         std::uint32_t announced) {
    // Method 8 is deflate. The announced size is written as given, true or not, so that a test can
    // let the header understate what the data inflates to.
    return {.name = name,
            .data = deflated,
            .method = 8,
            .compressedSize = static_cast<std::uint32_t>(deflated.size()),
            .uncompressedSize = announced};
}

class InflatingSearchTest : public NestedSearchTest {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests of this fixture need no
        // check of their own.
        if (!BUILT_WITH_LIBDEFLATE) {
            GTEST_SKIP() << "built without libdeflate";
        }
    }

    // The outer archive's member holding the archive deflated.
    ZipMember deflatedArchive(const std::string& name, const std::string& archive) {
        // Announces the true size. A test that wants a false one overwrites uncompressedSize in
        // the member it gets back.
        return deflatedMember(name, testing::deflatedBytes(dir, archive),
                              static_cast<std::uint32_t>(archive.size()));
    }

    TempDir dir;
};

TEST_F(InflatingSearchTest, DeflatedInnerArchivesAreInflatedAndSearched) {
    const std::string outer =
        ZipBuilder().add(deflatedArchive("lib/a.jar", jar)).withCentralDirectory();
    // Shown just as a stored jar would be: the same chain, and no trouble in the tally.
    const SearchTally tally = searchWith("class", "outer.zip", outer);
    EXPECT_EQ(captured.out(), "lib/a.jar!/org/x/Y.class\n");
    EXPECT_FALSE(tally.trouble);
}

TEST_F(InflatingSearchTest, InnerArchiveOverItsLimitIsNotSearched) {
    NestingLimits limits;
    limits.innerArchiveSize = MIB;
    const std::string bomb = zerosArchive(2 * MIB);
    ZipMember understated = deflatedArchive("understated.jar", bomb);
    // A look at the header alone would let this one pass the 1 MiB limit, so the limit has to hold
    // while the data is being inflated as well.
    understated.uncompressedSize = 1000;
    // The small archive comes last, so its line in the listing shows that two refusals do not end
    // the search.
    const std::string outer = ZipBuilder()
                                  .add(deflatedArchive("bomb.jar", bomb))
                                  .add(understated)
                                  .add(deflatedArchive("small.jar", zerosArchive(1000)))
                                  .withCentralDirectory();
    const SearchTally tally = searchWith("zeros", "outer.zip", outer, limits);
    EXPECT_EQ(captured.out(), "small.jar!/zeros.bin\n");
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:bomb.jar: not searched: inflates to more than 1 MiB\n"
              "talmo: outer.zip:understated.jar: not searched: inflates to more than 1 MiB\n");
    EXPECT_TRUE(tally.trouble);
}

TEST_F(InflatingSearchTest, InnerArchivesOfOneArchiveShareATotal) {
    NestingLimits limits;
    limits.innerArchiveSize = MIB;
    limits.inflatedPerArchive = MIB;
    // Each inflates to a little over 400 KiB and fits the limit for one archive. Two come to some
    // 800 KiB; a third would make some 1200 KiB against a total of 1024, so c.jar is refused
    // although it is no larger than the others.
    const std::string fourHundredKib = zerosArchive(400 * 1024);
    const std::string outer = ZipBuilder()
                                  .add(deflatedArchive("a.jar", fourHundredKib))
                                  .add(deflatedArchive("b.jar", fourHundredKib))
                                  .add(deflatedArchive("c.jar", fourHundredKib))
                                  .withCentralDirectory();
    searchWith("zeros", "outer.zip", outer, limits);
    EXPECT_EQ(captured.out(), "a.jar!/zeros.bin\nb.jar!/zeros.bin\n");
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:c.jar: not searched: the inner archives of outer.zip inflate to "
              "more than 1 MiB in all\n");
    // The next archive named starts afresh.
    const CapturedConsole again;
    searchWith("zeros", "outer.zip", outer, limits);
    EXPECT_EQ(again.out(), "a.jar!/zeros.bin\nb.jar!/zeros.bin\n");
}

// Without -c the records of the central directory are not seen; with it, the 15 records that
// share the bomb's local header are not inflated again, or said again.
TEST_F(InflatingSearchTest, ABombSharedBySixteenRecordsIsInflatedOnce) {
    settings.directoryOnly = 1;
    NestingLimits limits;
    limits.innerArchiveSize = MIB;
    ZipBuilder builder;
    builder.add(deflatedArchive("bomb.jar", zerosArchive(2 * MIB)));
    for (int record = 1; record < 16; ++record) {
        builder.recordAgain("bomb.jar");
    }
    const SearchTally tally = searchWith("$", "outer.zip", builder.withCentralDirectory(), limits);
    std::string listed;
    // The name is listed for each of the 16 records, while the inflating, and so the refusal, goes
    // by the one local header they share.
    for (int record = 0; record < 16; ++record) {
        listed += "bomb.jar\n";
    }
    EXPECT_EQ(captured.out(), listed);
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:bomb.jar: not searched: inflates to more than 1 MiB\n"
              "talmo: outer.zip: damaged (overlapping members)\n");
    EXPECT_TRUE(tally.trouble);
}

// The bomb says it inflates to 1000 bytes: tried at that, then 64 KiB doubled up to the 1 MiB
// limit, 2,032,616 bytes inflated in all, which leaves 64,536 of the 2 MiB. The liar, which
// says 10 and inflates to 100 KiB, spends them; tiny.jar is then refused before inflating.
TEST_F(InflatingSearchTest, WhatARefusedInnerArchiveInflatedCountsAgainstTheTotal) {
    NestingLimits limits;
    limits.innerArchiveSize = MIB;
    // The doubled tries are 65,536, 131,072, 262,144, 524,288 and 1,048,576 bytes, together
    // 2,031,616; the first try at the announced size adds 1000.
    limits.inflatedPerArchive = 2 * MIB;
    ZipMember bomb = deflatedArchive("bomb.jar", zerosArchive(2 * MIB));
    bomb.uncompressedSize = 1000;
    ZipMember liar = deflatedArchive("liar.jar", zerosArchive(100 * 1024));
    liar.uncompressedSize = 10;
    // The order matters. Were liar.jar first, its 100 KiB would fit both limits and it would be
    // searched; behind the bomb it finds too little of the total left.
    const std::string outer = ZipBuilder()
                                  .add(bomb)
                                  .add(liar)
                                  .add(deflatedArchive("tiny.jar", zerosArchive(10)))
                                  .withCentralDirectory();
    searchWith("zeros", "outer.zip", outer, limits);
    EXPECT_EQ(captured.out(), "");
    const std::string inAll =
        ": not searched: the inner archives of outer.zip inflate to more "
        "than 2 MiB in all\n";
    // The wording tells the two limits apart: bomb.jar breaks the one for a single archive, the
    // other two the one for all inner archives together.
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:bomb.jar: not searched: inflates to more than 1 MiB\n"
              "talmo: outer.zip:liar.jar" +
                  inAll + "talmo: outer.zip:tiny.jar" + inAll);
}

TEST_F(InflatingSearchTest, CorruptDeflateDataIsSaid) {
    // The lowest three bits of 0x07 announce a last block of deflate's reserved type 3, which is
    // an error whatever follows. The member is listed all the same, since its name does not depend
    // on its data.
    const std::string outer =
        ZipBuilder().add(deflatedMember("broken.jar", "\x07junk", 100)).withCentralDirectory();
    searchWith("$", "outer.zip", outer);
    EXPECT_EQ(captured.out(), "broken.jar\n");
    EXPECT_EQ(captured.err(), "talmo: outer.zip:broken.jar: not searched: corrupt deflate data\n");
}

TEST_F(NestedSearchTest, WithoutLibdeflateDeflatedInnerArchivesAreSaidNotSearched) {
    if (BUILT_WITH_LIBDEFLATE) {
        GTEST_SKIP() << "built with libdeflate";
    }
    // The length is given because the second byte is zero: taken as a plain C string, the data
    // would end after one byte.
    const std::string outer = ZipBuilder()
                                  .add(deflatedMember("lib/a.jar", std::string("\x03\x00", 2), 0))
                                  .withCentralDirectory();
    searchWith("$", "outer.zip", outer);
    EXPECT_EQ(captured.err(),
              "talmo: outer.zip:lib/a.jar: not searched: this build cannot inflate (no "
              "libdeflate)\n");
}

TEST_F(NestedSearchTest, MembersOfInnerArchivesAreNotHandedToTheUnpacker) {
    settings.unzipMatches = 1;
    settings.unzipPath = "out";
    const testing::RecordingUnpacker unpacker;
    settings.programPath = unpacker.directory();
    // The two expressions select one member of each kind. The member index.html lies in app.war
    // itself and is handed over; the class lies in the jar, which is not a file the unpacker could
    // be given, so it is reported instead. The tally therefore shows both a selection and trouble.
    const SearchTally tally = searchWith("class$,html$", "app.war", war);
    EXPECT_EQ(unpacker.runs(),
              (std::vector<std::vector<std::string>>{{"app.war", "index.html", "out"}}));
    EXPECT_EQ(captured.err(),
              "talmo: app.war: WEB-INF/lib/a.jar!/org/x/Y.class not extracted (a member of an "
              "inner archive)\n");
    EXPECT_TRUE(tally.selected);
    EXPECT_TRUE(tally.trouble);
}

TEST_F(NestedSearchTest, MessagesShowNamesInCaretNotationOnATerminal) {
    settings.unzipMatches = 1;
    const std::string outer =
        ZipBuilder()
            .add({.name = "\x1b[1mlib.jar",
                  .data = ZipBuilder().add({.name = "\x1b[2J.class"}).withCentralDirectory()})
            .add({.name = "\x1b[3m.jar", .data = jar, .flags = 1})
            .withCentralDirectory();
    // Only the second flag is set, and the messages show the escape byte as ^[ in the archive's
    // name, in the chain and in the member's name. The second jar is encrypted, so its line comes
    // from the refusal and not from a class inside it.
    searchWith("class", "o\x1b.zip", outer, {}, CaretNotation{false, true});
    EXPECT_EQ(captured.err(),
              "talmo: o^[.zip: ^[[1mlib.jar!/^[[2J.class not extracted (a member of an inner "
              "archive)\n"
              "talmo: o^[.zip:^[[3m.jar: not searched: encrypted\n");
}

// The member names of thread t's archive: thread<t>/file<kkk>.<txt, doc or c by k % 3>.
std::string threadMemberName(int thread, int k) {
    static const char* const extensions[] = {"txt", "doc", "c"};
    char name[64];
    // The three digits matter to the expressions below: "file0[0-4]" takes the numbers 000 to 049,
    // which is what k < 50 says in selectedInThread.
    std::snprintf(name, sizeof name, "thread%d/file%03d.%s", thread, k, extensions[k % 3]);
    return name;
}

constexpr int THREADS = 8;
constexpr int MEMBERS = 200;
constexpr int ROUNDS = 5;

// Threads 0 to 3 select by the first list, 4 to 7 by the second: the rules written out.
bool selectedInThread(int thread, int k) {
    // In thread 5, number 7 is a doc and is selected for being below 50, number 52 is a doc and is
    // not, and number 53 is selected for its extension c.
    return thread < 4 ? k % 3 == 0 : k % 3 == 2 || k < 50;
}

// The -f -v line of an empty member whose name is longer than its 12 columns.
std::string verboseLine(const std::string& name) {
    std::string line = name;
    // A date of zero has month 0, shown as question marks, and the year 1980, from which the
    // format counts. The literal is split because two question marks and a slash in a row would
    // form a trigraph, which older C++ reads as a backslash.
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
    // Lines from different threads arrive in no fixed order, so both sides are compared sorted.
    // Duplicates stay, so a line lost or printed twice still shows.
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
    // Every setting is in place before the first thread starts, and none is changed while they
    // run, because all of them read this one object.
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
    // Without RE2 the four lists stay empty, and extendedOr picks the lists in the default syntax
    // in their place.
    if (builtWithRe2) {
        byTextExtended = extendedListOf({"^thread[0-3]/.*\\.txt$"});
        byOthersExtended = extendedListOf({"\\.c$|^thread[4-7]/file0[0-4]"});
        byTextExtendedFolded = extendedListOf({"^THREAD[0-3]/.*\\.TXT$"}, LetterCase::folded);
        byOthersExtendedFolded =
            extendedListOf({"\\.C$|^THREAD[4-7]/FILE0[0-4]"}, LetterCase::folded);
    }
    // The index is the thread's number. The first four follow the rule for txt and the last four
    // the other one, so a change of this order has to be made in selectedInThread as well.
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
        // Thread t gets t bytes of filler in front, none for thread 0. The file and the range made
        // below both leave them out again.
        builder.raw(std::string(static_cast<std::size_t>(t), 'P'));
        for (int k = 0; k < MEMBERS; ++k) {
            builder.add({.name = threadMemberName(t, k)});
            // The selection is part of the loop's condition: a selected name is expected once per
            // round, five times in all, and any other not at all.
            for (int round = 0; round < ROUNDS && selectedInThread(t, k); ++round) {
                expected.push_back(verboseLine(threadMemberName(t, k)));
            }
        }
        archives.push_back(builder.withCentralDirectory());
    }
    std::sort(expected.begin(), expected.end());

    const TempDir dir;
    const CapturedConsole captured;
    // One slot for each thread and round, made in advance. As the vector does not grow and no two
    // threads write to the same slot, no lock is needed, and a slot that was never filled shows as
    // notAZip.
    std::vector<WalkEnd> ends(THREADS * ROUNDS, WalkEnd::notAZip);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        const std::string path = dir.write(std::to_string(t) + ".zip", archives[t].substr(t));
        // The number and the path are copied, since they change or end with this pass of the loop
        // while the thread runs on. What is taken by reference is declared outside the loop and
        // lives until the threads are joined.
        threads.emplace_back([&, t, path] {
            Search search(settings, *selections[t], CaretNotation{});
            const std::string& bytes = archives[t];
            MemorySource whole(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            // Begins behind the filler and ends with the whole, so it presents the same bytes as
            // the file.
            RangeSource range(whole, static_cast<std::uint64_t>(t), bytes.size() - t);
            InputFile file;
            file.open(path);
            FileSource inFile(file);
            ByteSource* const sources[] = {&range, &inFile};
            for (int round = 0; round < ROUNDS; ++round) {
                // The sources take turns: even threads begin with the range and odd ones with the
                // file, and each thread uses both with the one Search it keeps for all its rounds.
                // Thread 2 writes its round 3 to slot 13.
                ends[t * ROUNDS + round] =
                    search.searchArchive(*sources[(t + round) % 2], "arc.zip").end;
            }
        });
    }
    // The slots and the captured lines are complete only after the last join, so neither may be
    // read before it.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ends, std::vector<WalkEnd>(THREADS * ROUNDS, WalkEnd::complete));
    EXPECT_EQ(linesOf(captured.out()), expected);
}

}  // namespace
}  // namespace talmo
