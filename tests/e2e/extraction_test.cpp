// The built binary with -u and -a: what reaches the unpacker, the prompt and its answers, and
// a real session through the shipped adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/python_writer.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::RecordingUnpacker;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;
using Runs = std::vector<std::vector<std::string>>;

// Every member gets the same fixed time, which the verbose prompt shows as 17/May/2024 12:34:56.
// DOS times count in steps of two seconds, so the even 56 is kept exactly.
ZipMember memberOf(const std::string& name, const std::string& data) {
    ZipMember member;
    member.name = name;
    member.data = data;
    member.modTime = testing::dosTime(12, 34, 56);
    member.modDate = testing::dosDate(2024, 5, 17);
    return member;
}

// Arch.zip, whose entries the pattern txt$ selects but for skip.dat, in a directory of its
// own; the recording stand-in is alone on PATH.
class ExtractionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("Arch.zip", ZipBuilder()
                                  .add(memberOf("one.txt", "12345"))
                                  .add(memberOf("skip.dat", ""))
                                  .add(memberOf("two/inner.txt", ""))
                                  .add(memberOf("three.txt", ""))
                                  .withCentralDirectory());
    }

    RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
        RunOptions options;
        options.directory = dir.path();
        options.environment["PATH"] = unpacker.directory();
        options.input = input;
        return testing::runTalmo(args, options);
    }

    TempDir dir;
    RecordingUnpacker unpacker;
};

struct OptionsCase {
    const char* title;
    std::vector<std::string> options;
    std::string unzipPath;
};

// GoogleTest finds this by argument-dependent lookup and shows a case by its title instead of
// dumping its bytes.
void PrintTo(const OptionsCase& row, std::ostream* os) {
    *os << row.title;
}

class ExtractionOptionsTest : public ExtractionRunTest,
                              public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(ExtractionOptionsTest, RunsTheUnpackerOncePerSelectedEntryInEntryOrder) {
    std::vector<std::string> args = GetParam().options;
    // The archive is named without its extension; the unpacker must still be given the completed
    // name, Arch.zip.
    args.insert(args.end(), {"txt$", "Arch"});
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const std::string& to = GetParam().unzipPath;
    // Each run is recorded as archive, member and target directory. skip.dat does not match txt$
    // and must not appear.
    EXPECT_EQ(unpacker.runs(), (Runs{{"Arch.zip", "one.txt", to},
                                     {"Arch.zip", "two/inner.txt", to},
                                     {"Arch.zip", "three.txt", to}}));
}

// The rows vary only how the target directory is written and which other letters stand beside -u;
// the runs expected differ in nothing but that directory. The titles become part of the test
// names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Options, ExtractionOptionsTest,
    ::testing::Values(OptionsCase{"Separate", {"-u", "out"}, "out"},
                      OptionsCase{"Joined", {"-uout"}, "out"},
                      OptionsCase{"PathWithSpaces", {"-u", "my out dir"}, "my out dir"},
                      OptionsCase{"LaterPathWins", {"-u", "first", "-u", "second"}, "second"},
                      OptionsCase{"ZipNamesStopNothing", {"-z", "-u", "out"}, "out"},
                      OptionsCase{"VerboseChangesNothing", {"-v", "-u", "out"}, "out"},
                      OptionsCase{"ListingModeChangesNothing", {"-nf", "-u", "out"}, "out"}),
    [](const auto& row) { return std::string(row.param.title); });

TEST_F(ExtractionRunTest, AsksBeforeEachEntry) {
    // "y" and "Yes" extract, "no" does not, so the second entry is missing from the runs below.
    const RunResult result = run({"-a", "-u", "out", "txt$", "Arch"}, "y\nno\nYes\n");
    // The prompts follow each other without a line break, as the line end comes from whoever types
    // the answer. The archive's name is shown in small letters and padded to eight columns, the
    // member's to twelve: two/inner.txt has 13 characters and simply runs over.
    EXPECT_EQ(result.out,
              "unzip: arch    .zip: one.txt      (y/n)"
              "unzip: arch    .zip: two/inner.txt (y/n)"
              "unzip: arch    .zip: three.txt    (y/n)");
    EXPECT_EQ(unpacker.runs(),
              (Runs{{"Arch.zip", "one.txt", "out"}, {"Arch.zip", "three.txt", "out"}}));
}

TEST_F(ExtractionRunTest, VerbosePromptShowsSizeDateAndTime) {
    const RunResult result = run({"-av", "-u", "out", "^one", "Arch"}, "n\n");
    // The size 5 is the length of "12345", the data given to one.txt in SetUp.
    EXPECT_EQ(result.out,
              "unzip: arch    .zip: one.txt                  5  17/May/2024  12:34:56 (y/n)");
    EXPECT_EQ(unpacker.runs(), Runs{});
}

TEST_F(ExtractionRunTest, AskWithoutExtractListsAndAsksNothing) {
    // Without -u there is nothing to ask about: the three names are listed, and the answers
    // waiting in the input change nothing.
    const RunResult result = run({"-a", "-f", "txt$", "Arch"}, "y\ny\ny\n");
    EXPECT_EQ(result.out, "one.txt\ntwo/inner.txt\nthree.txt\n");
    EXPECT_EQ(unpacker.runs(), Runs{});
}

TEST_F(ExtractionRunTest, OptionLikeMemberIsRefusedAndTheOthersExtracted) {
    dir.write("dash.zip", ZipBuilder()
                              .add(memberOf("a.txt", ""))
                              .add(memberOf("-o", ""))
                              .add(memberOf("b.txt", ""))
                              .withCentralDirectory());
    // "^" matches every name, "-o" included. The refusal sets status 2 but does not end the run,
    // so b.txt, which comes after it, is still extracted.
    const RunResult result = run({"-u", "out", "^", "dash.zip"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "talmo: not extracting -o: a member name that begins with \"-\" would be read as "
              "an option\n");
    EXPECT_EQ(unpacker.runs(), (Runs{{"dash.zip", "a.txt", "out"}, {"dash.zip", "b.txt", "out"}}));
}

// Once the input has ended, and after an answer that the end of input cuts off, each prompt
// still ends its line.
TEST_F(ExtractionRunTest, PromptsAfterTheInputHasEndedEndTheirLines) {
    struct InputCase {
        const char* input;
        Runs runsSoFar;
    };
    // In the first case the input ends before the second prompt, which counts as no. In the
    // second, "y" lacks its line end but still counts as yes, so two/inner.txt is extracted.
    // Either way the second and third prompts get the line end that no typed answer supplied.
    const InputCase cases[] = {{"n\n", {}}, {"n\ny", {{"Arch.zip", "two/inner.txt", "out"}}}};
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = run({"-a", "-u", "out", "txt$", "Arch"}, c.input);
        EXPECT_EQ(result.out,
                  "unzip: arch    .zip: one.txt      (y/n)"
                  "unzip: arch    .zip: two/inner.txt (y/n)\n"
                  "unzip: arch    .zip: three.txt    (y/n)\n");
        EXPECT_EQ(result.status, 0);
        // One recorder serves both cases, so the one that extracts nothing comes first and cannot
        // add to what the second expects.
        EXPECT_EQ(unpacker.runs(), c.runsSoFar);
    }
}

// With --json standard output holds JSON Lines alone: the prompts go to standard error, and so
// does the line end of a prompt that the end of input cut off.
TEST_F(ExtractionRunTest, WithJsonThePromptsAndTheirLineEndsGoToStandardError) {
    const RunResult result = run({"--json", "-a", "-u", "out", "txt$", "Arch"}, "n\ny");
    EXPECT_EQ(result.err,
              "unzip: arch    .zip: one.txt      (y/n)"
              "unzip: arch    .zip: two/inner.txt (y/n)\n"
              "unzip: arch    .zip: three.txt    (y/n)\n");
    // The summary counts the three entries selected, not the single one extracted, and answers of
    // no leave the status at 0.
    EXPECT_EQ(result.out, R"({"type":"summary","archives":1,"selected":3,"troubles":0,"status":0})"
                          "\n");
    EXPECT_EQ(unpacker.runs(), (Runs{{"Arch.zip", "two/inner.txt", "out"}}));
}

// Extraction and its prompts take one archive after another whatever -j says: each prompt is
// answered by the line it reads, and the unpacker runs in the order of the archives.
TEST_F(ExtractionRunTest, WithThreadsArchivesAreStillExtractedOneAfterAnother) {
    std::string list;
    std::string answers;
    std::string prompts;
    Runs expected;
    // Makes twelve archives, pa.zip to pl.zip, and builds the list, the answers and the expected
    // prompts and runs side by side, so that all four follow the same order.
    for (int a = 0; a < 12; ++a) {
        const std::string name = std::string("p") + static_cast<char>('a' + a) + ".zip";
        dir.write(name, ZipBuilder()
                            .add(memberOf("x.txt", ""))
                            .add(memberOf("y.txt", ""))
                            .withCentralDirectory());
        list += name + "\n";
        // Yes to x.txt of every other archive, no to the rest.
        answers += a % 2 ? "n\nn\n" : "y\nn\n";
        // The two letters of the name are padded to eight columns with six spaces, as in the other
        // prompts.
        const std::string base = std::string("p") + static_cast<char>('a' + a) + "      .zip: ";
        prompts += "unzip: " + base + "x.txt        (y/n)unzip: " + base + "y.txt        (y/n)";
        // Only archives with an even index got a yes, and only for x.txt, so six runs are
        // expected: pa, pc, pe, pg, pi and pk. Were two archives to read their answers at the same
        // time, a yes could land on the wrong entry and this list would not match.
        if (a % 2 == 0) {
            expected.push_back({name, "x.txt", "out"});
        }
    }
    dir.write("archives.list", list);
    const RunResult result = run({"-j", "8", "-a", "-u", "out", "txt$", "@archives.list"}, answers);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, prompts);
    EXPECT_EQ(unpacker.runs(), expected);
}

TEST_F(ExtractionRunTest, AMissingUnpackerIsSaidOnce) {
#ifndef _WIN32
    // One in the working directory is never run: a folder of downloads must not plant one.
    testing::writeScript(dir.file("pkunzip.exe"), "touch planted-ran\n");
#endif
    RunOptions options;
    options.directory = dir.path();
    // A directory that was never created, so the search through PATH finds nothing.
    options.environment["PATH"] = dir.file("nowhere");
    const RunResult result = testing::runTalmo({"-u", "out", "txt$", "Arch"}, options);
    // Three entries are selected, yet the message appears once and not once per entry.
    EXPECT_EQ(result.err, "talmo: cannot extract: pkunzip.exe is not on PATH\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("planted-ran")));
}

#ifndef _WIN32
TEST(ExtractionFailureTest, AnUnpackerThatFailsIsReportedPerMember) {
    const TempDir dir;
    dir.write("Arch.zip", ZipBuilder()
                              .add(memberOf("one.txt", "1"))
                              .add(memberOf("bad.txt", "2"))
                              .add(memberOf("three.txt", "3"))
                              .withCentralDirectory());
    // The second argument is the member's name: the script ends with 3 for bad.txt and with 0 for
    // the others. It uses only what the shell has built in, because PATH holds no other directory.
    testing::writeScript(dir.file("bin/pkunzip.exe"), "[ \"$2\" != bad.txt ] || exit 3\n");
    RunOptions options;
    options.directory = dir.path();
    options.environment["PATH"] = dir.file("bin");
    const RunResult result = testing::runTalmo({"-u", "out", "txt$", "Arch.zip"}, options);
    // The unpacker's own status, 3, appears in the message, while talmo itself ends with 2. The
    // entries before and after bad.txt bring no message.
    EXPECT_EQ(result.err,
              "talmo: Arch.zip: bad.txt not extracted (pkunzip.exe ended with status 3)\n");
    EXPECT_EQ(result.status, 2);
}
#endif

TEST(ExtractionSessionTest, ExtractsThroughTheShippedAdapter) {
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "the shipped adapter is a shell script around Info-ZIP unzip";
    }
    const TempDir dir;
    // Read as a wildcard, docs/a[1]*.txt would also match docs/a1x.txt: "[1]" takes the 1 and "*"
    // the x. The second member is there to show whether the name was taken literally.
    ASSERT_FALSE(testing::zipMembers(dir, "real.zip",
                                     {{"docs/a[1]*.txt", "bracket and star\n"},
                                      {"docs/a1x.txt", "not asked for\n"},
                                      {"notes.txt", "answered no\n"}})
                     .empty())
        << "Info-ZIP zip is needed";
    RunOptions options;
    options.directory = dir.path();
    // The directory of the adapter comes first so that its pkunzip.exe is the one found; the rest
    // of PATH stays, because the adapter needs Info-ZIP unzip from there.
    options.environment["PATH"] = std::string(TALMO_SOURCE_DIR) + "/contrib:" + std::getenv("PATH");
    options.input = "y\nn\n";
    // The comma separates two patterns, a literal "[" and names that begin with "notes". They
    // select two members, answered with yes and then no.
    const RunResult result = testing::runTalmo({"-a", "-u", "out", "\\[,^notes", "real"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testing::readFile(dir.file("out/docs/a[1]*.txt")), "bracket and star\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/notes.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out/docs/a1x.txt")));
}

// The link that one member makes is not written through by the next, as unzip run once per
// member would; nor is one that was there before. The link itself is extracted, and so is
// what no link leads to.
TEST(ExtractionSessionTest, NothingIsWrittenThroughASymbolicLink) {
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "the shipped adapter is a shell script around Info-ZIP unzip";
    }
    const TempDir outside;
    const TempDir dir;
    // The third field marks a member as a symbolic link, with the data as its target. The link
    // comes before link/planted.txt, so it already exists in out when that member's turn comes.
    dir.write("links.zip", testing::zipfileArchive(dir, {{"link", outside.path(), true},
                                                         {"link/planted.txt", "planted\n"},
                                                         {"there/planted.txt", "planted too\n"},
                                                         {"plain/kept.txt", "kept\n"}}));
    std::filesystem::create_directories(dir.file("out"));
    // The second way out of the target directory: a link that exists before the run and that no
    // member of the archive creates.
    std::filesystem::create_directory_symlink(outside.path(), dir.file("out/there"));
    RunOptions options;
    options.directory = dir.path();
    options.environment["PATH"] = std::string(TALMO_SOURCE_DIR) + "/contrib:" + std::getenv("PATH");
    const RunResult result = testing::runTalmo({"-u", "out", "^", "links.zip"}, options);
    // The two refused members set the status, although link and plain/kept.txt are extracted.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "talmo: links.zip: link/planted.txt not extracted (a symbolic link in its path)\n"
              "talmo: links.zip: there/planted.txt not extracted (a symbolic link in its path)\n");
    // An empty map means that nothing at all was created in the directory that both links lead to.
    EXPECT_EQ(testing::treeBelow(outside.path()), (std::map<std::string, std::string>{}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/link")));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("out/link")), outside.path());
    EXPECT_EQ(testing::readFile(dir.file("out/plain/kept.txt")), "kept\n");
}

}  // namespace
}  // namespace talmo
