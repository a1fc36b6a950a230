#include "search/extraction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"
#include "printers/listing_format.h"
#include "support/captured_console.h"
#include "support/info_zip.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/scoped_platform.h"
#include "support/scoped_process.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
using testing::RecordingUnpacker;
using testing::ScopedDrives;
using testing::ScopedEnvironmentVariable;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using Runs = std::vector<std::vector<std::string>>;

// 1,234,567 bytes, 5 March 2007, 14:30:58.
LocalHeader sampleHeader() {
    LocalHeader header;
    header.uncompressedSize = 1234567;
    // The year counts from 1980 in the upper seven bits, so 27 is 2007; the month takes four bits
    // and the day the lowest five.
    header.modDate = (27 << 9) | (3 << 5) | 5;
    // Seconds are stored halved in the lowest five bits: 29 is shown as 58, and an odd second
    // cannot be expressed.
    header.modTime = (14 << 11) | (30 << 5) | 29;
    return header;
}

// Drive C: is current, in WORK, so "Data/Arch.ZIP" is c:\work\data\arch.zip; the recording
// stand-in is alone on PATH.
class ExtractionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Tests that want a prompt add askBeforeUnzip themselves; with these two settings alone a
        // call extracts unasked.
        settings.unzipMatches = 1;
        settings.unzipPath = "out";
    }
    // Extracts through an output of its own, which is flushed when the call is over.
    ExtractionResult extract(const std::string& entry, const std::string& archive,
                             ListingFormat& shown) {
        ListingOutput out(console.out, false);
        return extractEntry(settings, shown, out, sampleHeader(), entry, archive, standIn());
    }
    // Passes the fixture's own format, so that calls in one test share a ListingFormat while each
    // gets a new ListingOutput.
    ExtractionResult extract(const std::string& entry, const std::string& archive) {
        return extract(entry, archive, format);
    }
    std::string standIn() const {
        return findProgramOnPath(UNPACKER, unpacker.directory().c_str());
    }

    Settings settings;
    ListingFormat format{false};
    RecordingUnpacker unpacker;
    // Declared after unpacker because its initializer asks unpacker for the directory: members are
    // initialized in the order of declaration.
    ScopedEnvironmentVariable path{"PATH", unpacker.directory()};
    ScopedDrives drives{2, {{'C', "WORK"}}};
};

// In the system's own separators, so that the prompt shows the base name "arch".
const std::string ARCHIVE = testing::nativeSeparators("Data/Arch.ZIP");
// The base name is padded to eight columns and the entry name to twelve, with one more space
// before the question: "notes.txt" is followed by three spaces and that one.
const std::string PROMPT = "unzip: arch    .zip: notes.txt    (y/n)";
// Size, date and time are those of sampleHeader, so a change there has to be repeated here.
const std::string VERBOSE_PROMPT =
    "unzip: arch    .zip: notes.txt        1,234,567  05/Mar/2007  14:30:58 (y/n)";

// Each run is recorded as archive, entry and target. Spaces, pattern characters, a relative
// archive and an empty target must arrive unchanged, so any quoting, expanding or normalizing on
// the way would show as a different word.
TEST_F(ExtractionTest, HandsTheWordsOverAsTheyAre) {
    struct WordsCase {
        std::string archive;
        std::string entry;
        std::string unzipPath;
    };
    const WordsCase cases[] = {
        {"Data/Arch.ZIP", "docs/read me.txt", "out dir/with spaces"},
        {"../up/arch.zip", "a[1]*?.txt", "."},
        {"/abs/path/x.zip", " leading space", ""},
    };
    const CapturedConsole captured;
    Runs expected;
    for (const WordsCase& c : cases) {
        settings.unzipPath = c.unzipPath;
        extract(c.entry, c.archive);
        expected.push_back({c.archive, c.entry, c.unzipPath});
    }
    EXPECT_EQ(unpacker.runs(), expected);
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(captured.err(), "");
}

// Entries are not gathered into one run: three calls give three runs, and the folder in
// "two/inner" stays part of the word.
TEST_F(ExtractionTest, RunsOncePerEntryInTheOrderGiven) {
    const CapturedConsole captured;
    for (const char* entry : {"one", "two/inner", "three"}) {
        extract(entry, ARCHIVE);
    }
    EXPECT_EQ(
        unpacker.runs(),
        (Runs{{ARCHIVE, "one", "out"}, {ARCHIVE, "two/inner", "out"}, {ARCHIVE, "three", "out"}}));
}

struct AnswerCase {
    // Becomes part of the generated test name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* input;
    bool extracts;
};

// GoogleTest finds this overload through the argument's namespace; without it a failure would
// print the bytes of the struct, pointers included.
void PrintTo(const AnswerCase& row, std::ostream* os) {
    *os << row.name;
}

class PromptAnswerTest : public ExtractionTest,
                         public ::testing::WithParamInterface<std::tuple<AnswerCase, bool>> {};

TEST_P(PromptAnswerTest, ExtractsOnlyOnALineThatBeginsWithY) {
    const auto& [answer, verbose] = GetParam();
    settings.askBeforeUnzip = 1;
    settings.verbose = verbose;
    const CapturedConsole captured(answer.input);
    extract("notes.txt", ARCHIVE);
    // A prompt whose answer holds no line end (or that gets none) still ends its line.
    const std::string input = answer.input;
    // The typed line end is not in the captured output, so after "y\n" the text stops at the
    // question, while "y" and the empty input each get one newline added.
    const std::string lineEnd = input.empty() || input.back() != '\n' ? "\n" : "";
    EXPECT_EQ(captured.out(), (verbose ? VERBOSE_PROMPT : PROMPT) + lineEnd);
    const Runs expected = answer.extracts ? Runs{{ARCHIVE, "notes.txt", "out"}} : Runs{};
    EXPECT_EQ(unpacker.runs(), expected);
}

// Nine answers with verbose off and on make 18 tests. The first byte decides, in either case:
// "yes" extracts, " y" does not.
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptAnswerTest,
    ::testing::Combine(::testing::Values(AnswerCase{"y", "y\n", true}, AnswerCase{"Y", "Y\n", true},
                                         AnswerCase{"yes", "yes\n", true},
                                         AnswerCase{"yWithoutLineEnd", "y", true},
                                         AnswerCase{"n", "n\n", false},
                                         AnswerCase{"nWithoutLineEnd", "n", false},
                                         AnswerCase{"EmptyLine", "\n", false},
                                         AnswerCase{"SpaceThenY", " y\n", false},
                                         AnswerCase{"EndOfInput", "", false}),
                       ::testing::Bool()),
    [](const auto& row) {
        // Without the suffix both verbosities of an answer would share a name, and GoogleTest
        // demands unique ones: y and yVerbose.
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "Verbose" : "");
    });

// What is left of "yes please" must not answer for "two", nor the long run of y for "three". The
// second line begins with n, so "two" is skipped, and "three" gets the last y.
TEST_F(ExtractionTest, EachAnswerIsOneWholeLine) {
    settings.askBeforeUnzip = 1;
    // The second line is longer than any read piece and holds a "y" where a piece may begin.
    const CapturedConsole captured("yes please\nn" + std::string(300, 'y') + "\ny\n");
    for (const char* entry : {"one", "two", "three"}) {
        extract(entry, ARCHIVE);
    }
    EXPECT_EQ(unpacker.runs(), (Runs{{ARCHIVE, "one", "out"}, {ARCHIVE, "three", "out"}}));
}

// The end of input counts as a no each time, and as no typed line end arrives, both prompts end
// their own line.
TEST_F(ExtractionTest, AfterTheEndOfInputEachEntryIsStillAsked) {
    settings.askBeforeUnzip = 1;
    const CapturedConsole captured("");
    extract("notes.txt", ARCHIVE);
    extract("notes.txt", ARCHIVE);
    EXPECT_EQ(captured.out(), PROMPT + "\n" + PROMPT + "\n");
    EXPECT_EQ(unpacker.runs(), Runs{});
}

TEST_F(ExtractionTest, PromptsOfOneArchiveCanonicalizeItOnce) {
    settings.askBeforeUnzip = 1;
    const CapturedConsole captured("n\nn\n");
    extract("one", ARCHIVE);
    extract("two", ARCHIVE);
    // Both prompts show the base name of the same archive; a second look at the drive's directory
    // would make this 2.
    EXPECT_EQ(drives.directoryQueries(), 1);
}

TEST_F(ExtractionTest, PromptShowsControlBytesInCaretNotationAndPassesThemOn) {
    settings.askBeforeUnzip = 1;
    ListingFormat caret(true);
    const CapturedConsole captured("y\n");
    extract("a\x1b[2Jb", ARCHIVE, caret);
    // The escape byte takes two columns as ^[, which makes the name seven wide and leaves five of
    // padding. The word handed over keeps the byte itself.
    EXPECT_EQ(captured.out(), "unzip: arch    .zip: a^[[2Jb      (y/n)");
    EXPECT_EQ(unpacker.runs(), (Runs{{ARCHIVE, "a\x1b[2Jb", "out"}}));
}

TEST_F(ExtractionTest, SaysWhatTheUnpackerDid) {
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "the stand-in unpackers are shell scripts";
    }
    const TempDir programs;
    // Executable, but its interpreter does not exist: the start fails.
    programs.write("broken", "#!/no/such/interpreter\n");
    programs.write("fails", "#!/bin/sh\nexit 3\n");
    programs.write("works", "#!/bin/sh\nexit 0\n");
    struct ProgramCase {
        const char* name;
        ExtractionEnd end;
        int status;
    };
    // The status is the program's exit code, here 3. It is 0 both for a program that worked and
    // for one that never started, so the end has to be read to tell these apart.
    const ProgramCase cases[] = {{"broken", ExtractionEnd::notStarted, 0},
                                 {"fails", ExtractionEnd::failed, 3},
                                 {"works", ExtractionEnd::extracted, 0}};
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A script must be executable to be started; with the permission given, "broken" fails for
        // want of its interpreter and not of a right.
        std::filesystem::permissions(programs.file(c.name), std::filesystem::perms::owner_all);
        const CapturedConsole captured;
        ListingOutput out(console.out, false);
        const ExtractionResult result = extractEntry(settings, format, out, sampleHeader(),
                                                     "notes.txt", ARCHIVE, programs.file(c.name));
        EXPECT_EQ(result.end, c.end);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST_F(ExtractionTest, AnsweredNoIsDeclined) {
    settings.askBeforeUnzip = 1;
    const CapturedConsole captured("n\n");
    EXPECT_EQ(extract("notes.txt", ARCHIVE).end, ExtractionEnd::declined);
    EXPECT_EQ(unpacker.runs(), Runs{});
}

// The shipped adapter and the real unzip, on an archive written by zip.
class RealExtractionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.unzipMatches = 1;
        settings.unzipPath = work.file("out");
        if (testing::posixShell() == nullptr) {
            GTEST_SKIP() << "the shipped adapter is a shell script around Info-ZIP unzip";
        }
        // Read as a pattern, "a[1]*.txt" matches "a1x.txt" and not itself, so an adapter that let
        // unzip expand the name would bring out the wrong file.
        archive = testing::zipMembers(work, "real.zip",
                                      {{"a[1]*.txt", "bracket and star\n"},
                                       {"a1x.txt", "matched by the pattern a[1]*.txt\n"},
                                       {"sub/deep.txt", "deep\n"}});
        ASSERT_FALSE(archive.empty()) << "Info-ZIP zip is needed";
    }

    Settings settings;
    ListingFormat format{false};
    TempDir work;
    std::string archive;
    // The contrib folder comes first so that the shipped adapter is found there; the old PATH
    // follows so that the adapter can find unzip. It is read before the constructor replaces it.
    ScopedEnvironmentVariable path{
        "PATH", std::string(TALMO_SOURCE_DIR) + "/contrib:" + environmentValue("PATH")};
};

TEST_F(RealExtractionTest, ExtractsEachNamedMemberUnderItsStoredPath) {
    const CapturedConsole captured;
    const std::string adapter = findProgramOnPath(UNPACKER, environmentValue("PATH"));
    ListingOutput out(console.out, false);
    // An empty header will do, since the test looks only at the extracted files.
    extractEntry(settings, format, out, LocalHeader{}, "a[1]*.txt", archive, adapter);
    extractEntry(settings, format, out, LocalHeader{}, "sub/deep.txt", archive, adapter);
    // A folder appears with a trailing slash and no content. That a1x.txt is absent shows that the
    // name was taken literally.
    EXPECT_EQ(testing::treeBelow(work.file("out")),
              (std::map<std::string, std::string>{
                  {"a[1]*.txt", "bracket and star\n"}, {"sub/", ""}, {"sub/deep.txt", "deep\n"}}));
}

}  // namespace
}  // namespace talmo
