// Option -c: the listing taken from the central directory's records, which are trusted over
// the local headers, and an archive without a directory said on standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::le16;
using testing::le32;
using testing::RunOptions;
using testing::TempDir;
using testing::ZipBuilder;

// One stored member whose local header names it local.txt, 5 bytes, 1 March 2024 10:20:30,
// and whose directory record names it dir.txt, 7 bytes, 2 February 2020 08:00:00.
std::string disagreeingArchive() {
    // The builder's bytes end with the members, so a hand-made directory can follow. The single
    // local header sits at offset 0.
    const std::string members = ZipBuilder()
                                    .add({.name = "local.txt",
                                          .data = "12345",
                                          .modTime = testing::dosTime(10, 20, 30),
                                          .modDate = testing::dosDate(2024, 3, 1)})
                                    .bytes();
    const std::string name = "dir.txt";
    // The record's first le32(0) is the checksum, followed by both sizes as 7. The last le32(0),
    // just before the name, is the local header's offset, so the record points at local.txt
    // although it says dir.txt. The name length comes from name.size() and must match the bytes
    // appended at the end.
    const std::string record = "PK\x01\x02" + le16(20) + le16(10) + le16(0) + le16(0) +
                               le16(testing::dosTime(8, 0, 0)) +
                               le16(testing::dosDate(2020, 2, 2)) + le32(0) + le32(7) + le32(7) +
                               le16(static_cast<std::uint16_t>(name.size())) + le16(0) + le16(0) +
                               le16(0) + le16(0) + le32(0) + le32(0) + name;
    // The end record gives one entry, the directory's length and its start. The start equals
    // members.size() because the record follows the members directly; bytes put between them would
    // make this offset wrong.
    return members + record + "PK\x05\x06" + le16(0) + le16(0) + le16(1) + le16(1) +
           le32(static_cast<std::uint32_t>(record.size())) +
           le32(static_cast<std::uint32_t>(members.size())) + le16(0);
}

class DirectoryListingTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Initialised after dir, which it writes through, so the two members must stay in this order.
    const std::string archive = dir.write("a.zip", disagreeingArchive());
};

// Both names end in txt, so the pattern selects the member whichever source is read, and a
// difference in output can come from the source alone. In the last row -c given twice cancels
// itself, and the local header's 5 bytes and March date return.
TEST_F(DirectoryListingTest, RecordsAreListedInPlaceOfTheLocalHeaders) {
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    const Case cases[] = {
        {{"-f"}, "local.txt\n"},
        {{"-fc"}, "dir.txt\n"},
        {{"-fvc"}, "dir.txt                 7  02/Feb/2020  08:00:00\n"},
        {{"-c"}, archive + ":\n\tdir.txt                 7  02/Feb/2020  08:00:00\n\n"},
        {{"-nc"}, "a       .zip:dir.txt\n"},
        {{"-c", "-c", "-fv"}, "local.txt               5  01/Mar/2024  10:20:30\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"txt$", archive});
        SCOPED_TRACE(args.front());
        const auto result = testing::runTalmo(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// The pattern is tried on the recorded name: ^local finds nothing although the local header would
// match it, and ^dir finds the member in name listings and with -z alike.
TEST_F(DirectoryListingTest, SelectionReadsTheRecordedNames) {
    EXPECT_EQ(testing::runTalmo({"-fc", "^local", archive}).out, "");
    EXPECT_EQ(testing::runTalmo({"-fc", "^dir", archive}).out, "dir.txt\n");
    EXPECT_EQ(testing::runTalmo({"-zc", "^dir", archive}).out, archive + "\n");
}

// Letters in TALMO are written without a dash and act as -fc would. The pattern $ matches any
// name, so the output shows only which source was read.
TEST_F(DirectoryListingTest, LetterInTheEnvironment) {
    RunOptions options;
    options.environment["TALMO"] = "fc";
    EXPECT_EQ(testing::runTalmo({"$", archive}, options).out, "dir.txt\n");
}

TEST_F(DirectoryListingTest, ArchiveWithoutDirectoryIsSaidAndTheRunGoesOn) {
    // Members alone, with no directory after them. The archive is named first, so the output of
    // the second one proves that the run went on; the status is still 2.
    const std::string bare = dir.write("bare.zip", ZipBuilder().add({.name = "x.txt"}).bytes());
    const auto result = testing::runTalmo({"-fc", "txt$", bare, archive});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "dir.txt\n");
    EXPECT_EQ(result.err, "talmo: " + bare + ": no central directory\n");
    // Without -c the same file lists normally, so the complaint belongs to -c and not to the
    // archive.
    EXPECT_EQ(testing::runTalmo({"-f", "txt$", bare}).out, "x.txt\n");
}

// With -N the inner archives are listed from their own directories; a member's data is found
// through its local header, and where the record leads to none, that is said.
TEST_F(DirectoryListingTest, InnerArchivesThroughTheirDirectories) {
    // Both levels get a directory, since with -c the inner archive is read through its own as
    // well.
    const std::string inner =
        ZipBuilder().add({.name = "x.txt", .data = "x"}).withCentralDirectory();
    std::string outer =
        ZipBuilder().add({.name = "lib/in.jar", .data = inner}).withCentralDirectory();
    const std::string sound = dir.write("outer.zip", outer);
    const auto listed = testing::runTalmo({"-cNf", "$", sound});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "lib/in.jar\nlib/in.jar!/x.txt\n");
    EXPECT_EQ(listed.err, "");
    // Overwrites the "PK" that opens the first local header. The length stays the same, so the
    // directory and its offsets still hold, but offset 0 no longer leads to a header.
    outer.replace(0, 2, "XX");
    const std::string headless = dir.write("headless.zip", outer);
    const auto unsearched = testing::runTalmo({"-cNf", "$", headless});
    // The outer record is still readable, so lib/in.jar is listed; only the search inside it
    // fails, which gives status 2 and a message naming both the archive and the member.
    EXPECT_EQ(unsearched.status, 2);
    EXPECT_EQ(unsearched.out, "lib/in.jar\n");
    EXPECT_EQ(unsearched.err, "talmo: " + headless +
                                  ":lib/in.jar: not searched: no local header where the central "
                                  "directory puts it\n");
}

}  // namespace
}  // namespace talmo
