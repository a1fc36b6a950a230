/*
 * Checks, byte for byte, the lines printed for archive entries and the helpers that make up their
 * texts. The listing tests go through the ReportTest fixture: its settings give the mode,
 * printerFor makes or reuses a printer for that mode, and the captured console text is compared
 * with the expected lines. Printers live as long as the fixture, so a test can also see what one
 * of them remembers between entries, by counting how often the current directory is asked for. The
 * remaining tests call the grouping, entry text, short name and displayed name helpers directly,
 * with no printer in between.
 */
#include "printers/text_printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "printers/listing_format.h"
#include "search/search.h"
#include "support/captured_console.h"
#include "support/scoped_platform.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
using testing::ScopedDrives;

// Packs a date as the ZIP header holds it: years since 1980 from bit 9, the month in bits 5 to 8,
// the day in bits 0 to 4. dosDate(27, 3, 5) is 13824 + 96 + 5 = 13925, for 5 March 2007. Nothing
// is masked or checked, so a month of 13 or a day of 0 can be packed for the edge cases, but a
// value too wide for its field would spill into the next one.
constexpr std::uint16_t dosDate(int yearField, int month, int day) {
    return static_cast<std::uint16_t>((yearField << 9) | (month << 5) | day);
}

// Packs a time with the seconds in units of two, so secondsField 29 stands for 58 seconds and an
// odd second cannot be expressed. Hours start at bit 11 and minutes at bit 5; hours up to 31 and
// minutes up to 63 fit, which the tests of impossible times use.
constexpr std::uint16_t dosTime(int hours, int minutes, int secondsField) {
    return static_cast<std::uint16_t>((hours << 11) | (minutes << 5) | secondsField);
}

// The compressed size is half the other one, so for sizes above zero a listing that printed the
// wrong field would not match the expected text.
LocalHeader headerOf(std::uint64_t size, std::uint16_t date, std::uint16_t time) {
    LocalHeader header;
    header.uncompressedSize = size;
    header.compressedSize = size / 2;
    header.modDate = date;
    header.modTime = time;
    return header;
}

// 1,234,567 bytes, 5 March 2007, 14:30:58.
const LocalHeader sampleHeader = headerOf(1234567, dosDate(27, 3, 5), dosTime(14, 30, 29));
const LocalHeader emptyHeader = headerOf(0, 0, 0);

enum class Mode { Full, ZipNames, EntryNames, ZipAndEntryNames, ZipAndEntryPaths };

// Assigns every mode flag, not just the chosen one, so that a test can switch modes on the same
// settings without the earlier mode staying set.
void selectMode(Settings& settings, Mode mode, bool verbose) {
    settings.fullListing = mode == Mode::Full;
    settings.zipNamesOnly = mode == Mode::ZipNames;
    settings.entryNamesOnly = mode == Mode::EntryNames;
    settings.zipAndEntryNames = mode == Mode::ZipAndEntryNames;
    settings.zipAndEntryPaths = mode == Mode::ZipAndEntryPaths;
    settings.verbose = verbose;
}

// C: is current, in TOOLS\ZIP; output goes to temporary files.
class ReportTest : public ::testing::Test {
  protected:
    // Reports one entry in the mode, hands its lines on, and gives whether the walk is to stop.
    bool report(const LocalHeader& header, const std::string& entry, const std::string& archive,
                bool caret) {
        // The flush has to come before a test reads captured, since output may still hold the
        // text. The result of printEntry is kept first, so that it can be returned after the
        // flush.
        const bool stops = printerFor(output, caret).printEntry({archive, {}, entry, header});
        output.flush();
        return stops;
    }
    // The printer of the settings' mode that writes to out, one for each mode and caret
    // notation, so that each keeps what it worked out.
    TextPrinter& printerFor(ListingOutput& out, bool caret) {
        // The key is the output's address, the mode, the verbose flag and the caret notation. Any
        // other setting is taken over only when the printer is made: changing one later does not
        // reach a printer that is already in the map.
        const PrintSettings print = printSettingsOf(settings);
        std::unique_ptr<TextPrinter>& printer =
            printers[std::make_tuple(&out, print.mode, print.verbose, caret)];
        // Indexing the map adds an empty pointer for a key not seen before, so null here means
        // that this combination has no printer yet. The printer is then stored through the
        // reference into the map.
        if (printer == nullptr) {
            printer = std::make_unique<TextPrinter>(print, out, errors, caret, false);
        }
        return *printer;
    }
    bool report(const LocalHeader& header, const std::string& entry, const std::string& archive) {
        return report(header, entry, archive, false);
    }

    Settings settings;
    // The order of these members matters. captured is built before output and errors take
    // console.out and console.err, and printers, which are handed those two outputs, comes after
    // them and so is destroyed before them.
    CapturedConsole captured;
    ListingOutput output{console.out, false};
    ListingOutput errors{console.err, false};
    std::map<std::tuple<ListingOutput*, ListingMode, bool, bool>, std::unique_ptr<TextPrinter>>
        printers;
    ScopedDrives drives{2, {{'C', "TOOLS\\ZIP"}}};
};

// One row of the listing table. caret is a number that counts as true when it is not zero; stops
// is the expected result of printEntry, true in the ZipNames rows alone, where one line for the
// archive is enough and the walk need not go on to its other entries.
struct ListingCase {
    const char* name;
    Mode mode;
    bool verbose;
    int caret;
    const char* archive;
    const char* entry;
    LocalHeader header;
    const char* expected;
    bool stops;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListingCase. A failing row is then reported by its name instead of by the bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportListingTest : public ReportTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(ReportListingTest, WritesTheLinesOfTheMode) {
    const ListingCase& c = GetParam();
    selectMode(settings, c.mode, c.verbose);
    const bool shown = c.caret != 0;
    // The archive is named in the system's own separators and shown as it was named.
    const std::string archive = testing::nativeSeparators(c.archive);
    // The table writes archives with "/", so the expected text must follow the change of
    // separators. Only the first occurrence is replaced. Where the mode prints the short name, as
    // in "x       .zip:readme.txt" for DIR/Sub/X.ZIP, the archive is not found and the text stays
    // as it is.
    std::string expected = c.expected;
    if (const std::size_t at = expected.find(c.archive); at != std::string::npos) {
        expected.replace(at, std::strlen(c.archive), archive);
    }
    EXPECT_EQ(c.stops, report(c.header, c.entry, archive, shown));
    EXPECT_EQ(expected, captured.out());
    EXPECT_EQ("", captured.err());
}

const ListingCase listingCases[] = {
    // Each mode with and without -v.
    {"Full", Mode::Full, false, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "DIR/Sub/X.ZIP:\n\treadme.txt      1,234,567  05/Mar/2007  14:30:58\n\n", false},
    {"FullVerbose", Mode::Full, true, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "DIR/Sub/X.ZIP:\n\treadme.txt      1,234,567  05/Mar/2007  14:30:58\n\n", false},
    {"ZipNames", Mode::ZipNames, false, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "DIR/Sub/X.ZIP\n", true},
    {"ZipNamesVerbose", Mode::ZipNames, true, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "DIR/Sub/X.ZIP\n", true},
    {"EntryNames", Mode::EntryNames, false, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "readme.txt\n", false},
    {"EntryNamesVerbose", Mode::EntryNames, true, 0, "DIR/Sub/X.ZIP", "readme.txt", sampleHeader,
     "readme.txt      1,234,567  05/Mar/2007  14:30:58\n", false},
    {"ZipAndEntryNames", Mode::ZipAndEntryNames, false, 0, "DIR/Sub/X.ZIP", "readme.txt",
     sampleHeader, "x       .zip:readme.txt\n", false},
    {"ZipAndEntryNamesVerbose", Mode::ZipAndEntryNames, true, 0, "DIR/Sub/X.ZIP", "readme.txt",
     sampleHeader, "x       .zip: readme.txt       1,234,567  05/Mar/2007  14:30:58\n", false},
    // An upper-case archive name is shown as given, and lower case in the -n lines.
    {"UpperCaseFull", Mode::Full, false, 0, "ARCHIVE.ZIP", "readme.txt", sampleHeader,
     "ARCHIVE.ZIP:\n\treadme.txt      1,234,567  05/Mar/2007  14:30:58\n\n", false},
    {"UpperCaseZipNames", Mode::ZipNames, false, 0, "ARCHIVE.ZIP", "readme.txt", sampleHeader,
     "ARCHIVE.ZIP\n", true},
    {"UpperCaseZipAndEntryNames", Mode::ZipAndEntryNames, false, 0, "ARCHIVE.ZIP", "readme.txt",
     sampleHeader, "archive .zip:readme.txt\n", false},
    // Long texts push the later fields to the right; nothing is cut.
    {"LongEntryName", Mode::EntryNames, true, 0, "A.ZIP", "a_much_longer_name.txt", emptyHeader,
     "a_much_longer_name.txt            0  00/???"
     "/1980  00:00:00\n",
     false},
    {"LongEntryNameZipAndEntry", Mode::ZipAndEntryNames, true, 0, "A.ZIP", "a_much_longer_name.txt",
     emptyHeader,
     "a       .zip: a_much_longer_name.txt             0  00/???"
     "/1980  00:00:00\n",
     false},
    {"LargestSize", Mode::EntryNames, true, 0, "A.ZIP", "x.txt",
     headerOf(18446744073709551615ULL, dosDate(127, 12, 31), dosTime(23, 59, 29)),
     "x.txt        18,446,744,073,709,551,615  31/Dec/2107  23:59:58\n", false},
    {"LongBaseName", Mode::ZipAndEntryNames, false, 0, "LongArchiveName.zip", "readme.txt",
     sampleHeader, "longarchivename.zip:readme.txt\n", false},
    {"LongBaseNameVerbose", Mode::ZipAndEntryNames, true, 0, "LongArchiveName.zip", "readme.txt",
     sampleHeader, "longarchivename.zip: readme.txt       1,234,567  05/Mar/2007  14:30:58\n",
     false},
    {"LongExtension", Mode::ZipAndEntryNames, false, 0, "BACKUP.ARCHIVE", "readme.txt",
     sampleHeader, "backup  .archive:readme.txt\n", false},
    {"ShortExtension", Mode::ZipAndEntryNames, false, 0, "a.z", "readme.txt", sampleHeader,
     "a       .z  :readme.txt\n", false},
    // The last "." of the canonical path lies in a directory name.
    {"DottedDirectory", Mode::ZipAndEntryNames, false, 0, "dir.d/arc", "readme.txt", sampleHeader,
     "arc     .d\\arc:readme.txt\n", false},
    {"DottedDirectoryVerbose", Mode::ZipAndEntryNames, true, 0, "dir.d/arc", "readme.txt",
     sampleHeader, "arc     .d\\arc: readme.txt       1,234,567  05/Mar/2007  14:30:58\n", false},
    // "sub/.." canonicalizes to c:\tools\zip, which holds no ".".
    {"NoExtension", Mode::ZipAndEntryNames, false, 0, "sub/..", "readme.txt", sampleHeader,
     "zip     .   :readme.txt\n", false},
    {"NoExtensionVerbose", Mode::ZipAndEntryNames, true, 0, "sub/..", "readme.txt", sampleHeader,
     "zip     .: readme.txt       1,234,567  05/Mar/2007  14:30:58\n", false},
    // Control bytes in member names, shown in caret notation or exactly; padding counts
    // the displayed form.
    {"CaretFull", Mode::Full, false, 1, "A.ZIP", "\x1b]0;t\x07", headerOf(5, 0, 0),
     "A.ZIP:\n\t^[]0;t^G                5  00/???"
     "/1980  00:00:00\n\n",
     false},
    {"RawFull", Mode::Full, false, 0, "A.ZIP", "\x1b]0;t\x07", headerOf(5, 0, 0),
     "A.ZIP:\n\t\x1b]0;t\x07                  5  00/???"
     "/1980  00:00:00\n\n",
     false},
    {"CaretEntryNames", Mode::EntryNames, false, 1, "A.ZIP", "a\x1b[2Jb\x7f\x01", sampleHeader,
     "a^[[2Jb^?^A\n", false},
    {"RawEntryNames", Mode::EntryNames, false, 0, "A.ZIP", "a\x1b[2Jb\x7f\x01", sampleHeader,
     "a\x1b[2Jb\x7f\x01\n", false},
    {"CaretZipAndEntryNames", Mode::ZipAndEntryNames, false, 1, "A.ZIP", "\x1b]0;t\x07",
     headerOf(5, 0, 0), "a       .zip:^[]0;t^G\n", false},
    {"CaretZipAndEntryNamesVerbose", Mode::ZipAndEntryNames, true, 1, "A.ZIP", "\x1b]0;t\x07",
     headerOf(5, 0, 0),
     "a       .zip: ^[]0;t^G                 5  00/???"
     "/1980  00:00:00\n",
     false},
    {"CaretArchiveName", Mode::ZipNames, false, 1, "A\x01.ZIP", "\x01", sampleHeader, "A^A.ZIP\n",
     true},
    {"RawArchiveName", Mode::ZipNames, false, 0, "A\x01.ZIP", "\x01", sampleHeader, "A\x01.ZIP\n",
     true},
    // -p: the archive as named, a colon and the line of -f.
    {"ZipAndEntryPaths", Mode::ZipAndEntryPaths, false, 0, "DIR/Sub/X.ZIP", "doc/readme.txt",
     sampleHeader, "DIR/Sub/X.ZIP:doc/readme.txt\n", false},
    {"ZipAndEntryPathsVerbose", Mode::ZipAndEntryPaths, true, 0, "DIR/Sub/X.ZIP", "readme.txt",
     sampleHeader, "DIR/Sub/X.ZIP:readme.txt      1,234,567  05/Mar/2007  14:30:58\n", false},
    {"ZipAndEntryPathsNoExtension", Mode::ZipAndEntryPaths, false, 0, "sub/..", "a:b", sampleHeader,
     "sub/..:a:b\n", false},
    {"CaretZipAndEntryPaths", Mode::ZipAndEntryPaths, false, 1, "A\x01.ZIP", "a\x1b[2Jb\x7f",
     sampleHeader, "A^A.ZIP:a^[[2Jb^?\n", false},
    {"CaretZipAndEntryPathsVerbose", Mode::ZipAndEntryPaths, true, 1, "A.ZIP", "\x1b]0;t\x07",
     headerOf(5, 0, 0),
     "A.ZIP:^[]0;t^G                5  00/???"
     "/1980  00:00:00\n",
     false},
    {"RawZipAndEntryPaths", Mode::ZipAndEntryPaths, false, 0, "A.ZIP", "a\x1b[2Jb\x7f",
     sampleHeader, "A.ZIP:a\x1b[2Jb\x7f\n", false},
};

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Modes, ReportListingTest, ::testing::ValuesIn(listingCases),
                         [](const auto& row) { return std::string(row.param.name); });

// No mode is selected here: the test relies on fresh settings giving the full listing. Both
// reports go through the same printer, and the archive line still appears twice.
TEST_F(ReportTest, FullListingRepeatsTheArchiveLineForEachEntry) {
    EXPECT_FALSE(report(sampleHeader, "one", "A.ZIP"));
    EXPECT_FALSE(report(emptyHeader, "two", "A.ZIP"));
    EXPECT_EQ(
        "A.ZIP:\n\tone             1,234,567  05/Mar/2007  14:30:58\n\n"
        "A.ZIP:\n\ttwo                     0  00/???"
        "/1980  00:00:00\n\n",
        captured.out());
}

// With -0 each line end of every mode is a NUL: the full listing's three lines included.
TEST_F(ReportTest, NulEndedLinesInEveryMode) {
    using namespace std::string_literals;
    // expected is a std::string and its literals carry the s suffix, because a plain character
    // pointer would end at the first NUL and lose the rest of the expected text.
    struct Case {
        Mode mode;
        bool verbose;
        std::string expected;
    };
    const std::string fields = "1,234,567  05/Mar/2007  14:30:58";
    // The member name holds a newline that must come through unchanged, so that only the NULs end
    // lines. In the Full row the NULs follow the archive line, the entry line and the empty line.
    // No pair of mode and verbose occurs twice, so each round makes a new printer for its own
    // output.
    const Case cases[] = {
        {Mode::Full, false, "A.ZIP:\0\ttwo\nlines       "s + fields + "\0\0"s},
        {Mode::ZipNames, false, "A.ZIP\0"s},
        {Mode::EntryNames, false, "two\nlines\0"s},
        {Mode::EntryNames, true, "two\nlines       "s + fields + "\0"s},
        {Mode::ZipAndEntryNames, false, "a       .zip:two\nlines\0"s},
        {Mode::ZipAndEntryNames, true, "a       .zip: two\nlines        "s + fields + "\0"s},
        // The archive and the member as two fields, since either may hold a colon.
        {Mode::ZipAndEntryPaths, false, "A.ZIP\0two\nlines\0"s},
        {Mode::ZipAndEntryPaths, true, "A.ZIP\0two\nlines       "s + fields + "\0"s},
    };
    // Set before the first call of printerFor, which reads the settings when it makes a printer.
    // The line end of the output is a separate argument, so the '\0' given to nulEnded below has
    // to go with it.
    settings.nulEndedLines = 1;
    for (const Case& c : cases) {
        // Gives each case a number of its own in a failure message: verbose ZipAndEntryNames, for
        // example, is 3 * 2 + 1 = 7.
        SCOPED_TRACE(static_cast<int>(c.mode) * 2 + (c.verbose ? 1 : 0));
        selectMode(settings, c.mode, c.verbose);
        // A new capture for each round, built before nulEnded takes console.out, so that the
        // comparison sees the text of this case alone.
        CapturedConsole lines;
        ListingOutput nulEnded(console.out, false, '\0');
        printerFor(nulEnded, false).printEntry({"A.ZIP", {}, "two\nlines", sampleHeader});
        nulEnded.flush();
        EXPECT_EQ(lines.out(), c.expected);
    }
}

// Canonicalizing the relative "A.ZIP" needs the current directory, so the count of directory
// queries shows whether it happened. Eight reports, four modes with and without verbose, must
// leave it at 0.
TEST_F(ReportTest, OnlyTheArchiveAndEntryNamesLinesCanonicalizeTheArchive) {
    for (const Mode mode : {Mode::Full, Mode::ZipNames, Mode::EntryNames, Mode::ZipAndEntryPaths}) {
        for (const bool verbose : {false, true}) {
            selectMode(settings, mode, verbose);
            report(sampleHeader, "e", "A.ZIP");
        }
    }
    EXPECT_EQ(0, drives.directoryQueries());
}

TEST_F(ReportTest, ShortNameIsWorkedOutOncePerArchive) {
    selectMode(settings, Mode::ZipAndEntryNames, false);
    report(sampleHeader, "1", "A.ZIP");
    report(sampleHeader, "2", "A.ZIP");
    EXPECT_EQ(1, drives.directoryQueries());
    // A printer remembers the short name of the last archive only. B.ZIP replaces A.ZIP and makes
    // the second query, and going back to A.ZIP makes the third.
    report(sampleHeader, "3", "B.ZIP");
    report(sampleHeader, "4", "A.ZIP");
    EXPECT_EQ(3, drives.directoryQueries());
    EXPECT_EQ("a       .zip:1\na       .zip:2\nb       .zip:3\na       .zip:4\n", captured.out());
}

TEST_F(ReportTest, EachFormatKeepsAShortNameOfItsOwn) {
    selectMode(settings, Mode::ZipAndEntryNames, false);
    report(sampleHeader, "1", "arc");
    // With X.Y as the current directory, "arc" would canonicalize to c:\x.y\arc, whose last "."
    // gives the extension "y\arc". The second report still shows the empty extension, because its
    // printer kept the name from the first. The third asks for caret notation, gets a new printer
    // and so shows the new directory.
    ScopedDrives dotted{2, {{'C', "X.Y"}}};
    report(sampleHeader, "2", "arc");
    const bool another = true;
    report(sampleHeader, "\x1b", "arc", another);
    EXPECT_EQ("arc     .   :1\narc     .   :2\narc     .y\\arc:^[\n", captured.out());
}

// The text is changed in place and not checked for digits: "abcd" becomes "a,bcd". Lengths that
// are multiples of three, such as "123456", must not get a comma in front.
TEST(GroupThousandsTest, PutsACommaBetweenGroupsOfThreeFromTheRight) {
    struct Case {
        const char* digits;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"0", "0"},
        {"12", "12"},
        {"100", "100"},
        {"999", "999"},
        {"1000", "1,000"},
        {"123456", "123,456"},
        {"1234567", "1,234,567"},
        {"4294967295", "4,294,967,295"},
        {"18446744073709551615", "18,446,744,073,709,551,615"},
        {"abcd", "a,bcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        std::string text = c.digits;
        groupThousands(text);
        EXPECT_EQ(c.expected, text);
    }
}

TEST(FormatEntryTextsTest, SizeIsTheGroupedUncompressedSize) {
    struct Case {
        std::uint64_t size;
        const char* expected;
    };
    // Grouping itself is GroupThousandsTest's; these rows show the 64-bit value is grouped.
    const Case cases[] = {
        {0, "0"},
        {1234567, "1,234,567"},
        {4294967296ULL, "4,294,967,296"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LocalHeader header = headerOf(c.size, 0, 0);
        // Differs from every size in the table, so taking the compressed size by mistake would
        // fail each row. 4294967296 is 2^32, which would come out as 0 if it were cut to 32 bits.
        header.compressedSize = 7;
        EXPECT_EQ(c.expected, formatEntryTexts(header).sizeText);
    }
}

TEST(FormatEntryTextsTest, DateShowsDayMonthNameAndFullYear) {
    struct Case {
        std::uint16_t date;
        const char* expected;
    };
    const Case cases[] = {
        {dosDate(0, 1, 1), "01/Jan/1980"},
        {dosDate(19, 7, 14), "14/Jul/1999"},
        {dosDate(20, 2, 29), "29/Feb/2000"},
        {dosDate(27, 3, 5), "05/Mar/2007"},
        {dosDate(127, 12, 31), "31/Dec/2107"},
        {dosDate(44, 6, 0), "00/Jun/2024"},
        {0x0000,
         "00/???"
         "/1980"},
        {dosDate(44, 13, 9),
         "09/???"
         "/2024"},
        {0xFFFF,
         "31/???"
         "/2107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, formatEntryTexts(headerOf(0, c.date, 0)).dateText);
    }
}

TEST(FormatEntryTextsTest, TimeShowsTheFieldsAsStored) {
    struct Case {
        std::uint16_t time;
        const char* expected;
    };
    // Impossible times are printed, not corrected. 0xFFFF splits into 31 hours, 63 minutes and a
    // seconds field of 31, which is doubled to 62.
    const Case cases[] = {
        {0x0000, "00:00:00"},
        {dosTime(0, 0, 29), "00:00:58"},
        {dosTime(14, 30, 29), "14:30:58"},
        {dosTime(31, 0, 0), "31:00:00"},
        {dosTime(0, 63, 0), "00:63:00"},
        {0xFFFF, "31:63:62"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, formatEntryTexts(headerOf(0, 0, c.time)).timeText);
    }
}

TEST(ShortArchiveNameOfTest, TakesBaseNameAndExtensionOfTheCanonicalPath) {
    ScopedDrives drives{2, {{'C', "TOOLS\\ZIP"}}};
    struct Case {
        const char* archive;
        const char* baseName;
        const char* extension;
    };
    // The extension is all that follows the last "." of the whole path, even when that lies in a
    // directory, and the base name starts after the last separator. So "dir.d/arc" gives "arc" and
    // "d\arc", while "a.b/c.tar.gz" gives "c.tar" and "gz". Both parts come out in lower case.
    const Case cases[] = {
        {"X.ZIP", "x", "zip"},           {"dir/Sub/X.ZIP", "x", "zip"}, {"/abs/Q.Zip", "q", "zip"},
        {"dir.d/arc", "arc", "d\\arc"},  {"sub/..", "zip", ""},         {"D:..\\Y.Z", "y", "z"},
        {"a.b/c.tar.gz", "c.tar", "gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const ShortArchiveName shortName = shortArchiveNameOf(testing::nativeSeparators(c.archive));
        EXPECT_EQ(c.baseName, shortName.baseName);
        EXPECT_EQ(c.extension, shortName.extension);
    }
}

// The character after "^" is the byte with bit 0x40 flipped: 0x01 gives "A" and 0x7f gives "?".
// Bytes 0x80 to 0x9f get "M-" and the form of the byte less 0x80, so 0x9b becomes "M-^[". In
// broken UTF-8 each byte is judged alone: of 0xe2 0x82 the first stays and the second becomes
// "M-^B".
TEST(DisplayedNameTest, CaretNotationShowsControlBytes) {
    struct Case {
        std::string name;
        const char* expected;
    };
    // The C1 forms are those of cat -v; bytes of well-formed UTF-8 characters other than
    // U+0080 to U+009F, and bytes 160 to 255 that begin none, stay as they are.
    const Case cases[] = {
        {"\x01", "^A"},
        {"\x1b", "^["},
        {"\x1f", "^_"},
        {"\x7f", "^?"},
        {"\t\n\r", "^I^J^M"},
        {"dir/\x1b[31mred", "dir/^[[31mred"},
        {" ~", " ~"},
        {"\x9bK", "M-^[K"},
        {"\x80\x9f", "M-^@M-^_"},
        {"\xc2\x9bK", "M-BM-^[K"},
        {"\xc2\x80\xc2\x9f", "M-BM-^@M-BM-^_"},
        {"\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\xe2\x82x", "\xe2M-^Bx"},
        {"\xc1\x9b", "\xc1M-^["},
        {"\xed\xa0\x80", "\xed\xa0M-^@"},
        {"\xc2", "\xc2"},
        {"\xff\xa0", "\xff\xa0"},
        {"", ""},
    };
    ListingFormat format(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, format.displayedName(c.name));
    }
}

TEST(DisplayedNameTest, WithoutCaretNotationTheNameItselfIsShown) {
    const std::string name = "a\x1b\x7f\x01";
    ListingFormat raw(false);
    // Comparing the data pointers, not the texts, shows that no copy is made: the result points
    // into the name's own storage, so the name must outlive it. With caret notation on, this also
    // holds for a name that has nothing to replace.
    EXPECT_EQ(name.data(), raw.displayedName(name).data());
    const std::string plain = "plain.txt";
    ListingFormat caret(true);
    EXPECT_EQ(plain.data(), caret.displayedName(plain).data());
}

}  // namespace
}  // namespace talmo
