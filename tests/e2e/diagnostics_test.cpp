// The built binary on archives that are cut, damaged, missing or no ZIP at all: what is still
// listed, the one line on standard error, and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace talmo {
namespace {

using testing::le16;
using testing::le32;
using testing::le64;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;

// a.txt's local header lies at 0 and takes 40 bytes; b.txt's lies at 40 and takes 41, so the
// central directory begins at 81.
const ZipMember memberA{.name = "a.txt", .data = "hello"};
const ZipMember memberB{.name = "b.txt", .data = "world!"};

std::string soundArchive() {
    return ZipBuilder().add(memberA).add(memberB).withCentralDirectory();
}

std::string cutAt(std::size_t length) {
    return soundArchive().substr(0, length);
}

// Counted from the end, so a case needs no knowledge of how long the central directory is. The end
// record is the last 22 bytes, so dropping 5 leaves its signature but not its whole length.
std::string withoutLastBytes(std::size_t count) {
    const std::string bytes = soundArchive();
    return bytes.substr(0, bytes.size() - count);
}

// A Zip64 block whose compressed size would carry the skip past 2^64 and round it back onto a
// local header planted inside the extra field itself, 20 bytes in, behind the block.
std::string plantedBehindAWrappingSkip() {
    // A fixed local header of 30 bytes and a 7-byte name, 37 bytes in all. A walk that took the
    // wrapped skip would come upon a member called "planted", which the expected listing does not
    // contain.
    const std::string planted =
        "PK\x03\x04" + std::string(22, '\0') + le16(7) + le16(0) + "planted";
    // The skip is the extra field's length (the 20-byte block, then the planted header) plus
    // the compressed size: rounded by 2^64, it ends where the planted header begins.
    const std::uint64_t compressed = 0 - static_cast<std::uint64_t>(planted.size());
    // Worked through: the extra field is 20 + 37 = 57 bytes and the compressed size is 2^64 - 37,
    // so their sum wraps to 20, the planted header's place in the extra field.
    ZipMember wrapping = memberA;
    // All ones in the 32-bit field sends the reader to the Zip64 block for the real size.
    wrapping.compressedSize = 0xFFFFFFFF;
    // Block id 1, then its length, 16, which covers just the two 8-byte sizes, uncompressed first.
    // The planted header therefore lies behind the block but still inside the extra field.
    wrapping.extra = le16(1) + le16(16) + le64(5) + le64(compressed) + planted;
    return ZipBuilder().add(wrapping).add(memberB).withCentralDirectory();
}

std::string streamedWithoutDirectory() {
    ZipMember streamed = memberA;
    // Bit 3 says that the sizes come after the data, in a descriptor. The header's zeros are then
    // no sizes to skip by, and without a central directory nothing else tells where b.txt begins.
    streamed.flags = 0x0008;
    streamed.compressedSize = 0;
    streamed.uncompressedSize = 0;
    streamed.descriptor = "PK\x07\x08" + le32(0) + le32(5) + le32(5);
    return ZipBuilder().add(streamed).add(memberB).bytes();
}

struct ArchiveCase {
    const char* title;
    std::string bytes;
    std::string listed;  // what -f '^' lists
    std::string what;    // the message after "talmo: NAME: ", or empty for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArchiveCase. Without it a case would be printed as its raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os) {
    *os << c.title;
}

class DiagnosticsTest : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(DiagnosticsTest, ListsWhatCameBeforeAndSaysWhatWentWrong) {
    const ArchiveCase& c = GetParam();
    const TempDir dir;
    const std::string archive = dir.write("x.zip", c.bytes);
    const RunResult result = testing::runTalmo({"-f", "^", archive});
    EXPECT_EQ(result.out, c.listed);
    if (c.what.empty()) {
        EXPECT_EQ(result.err, "");
        // With no trouble the status tells whether anything was selected, so the bare end record,
        // an archive without members, gives 1.
        EXPECT_EQ(result.status, c.listed.empty() ? 1 : 0);
    } else {
        EXPECT_EQ(result.err, "talmo: " + archive + ": " + c.what + "\n");
        // Trouble gives 2 even when members were listed before it.
        EXPECT_EQ(result.status, 2);
    }
}

const std::string bothListed = "a.txt\nb.txt\n";

// The cuts are offsets from b.txt's header at 40. That header has 30 fixed bytes, then 5 of name,
// then 6 of data. At 40 + 10 and 40 + 32 the name is incomplete and only a.txt is listed; at 40 +
// 35 + 3 the name is whole, so b.txt is listed before the cut is reported. Lengths 81 and 81 + 20
// keep both members and lose the directory or the rest of its first record. Changing a member's
// name or data moves all these offsets.
INSTANTIATE_TEST_SUITE_P(
    Archives, DiagnosticsTest,
    ::testing::Values(
        ArchiveCase{"Sound", soundArchive(), bothListed, ""},
        ArchiveCase{"BehindAPrefix",
                    ZipBuilder()
                        .raw("#!/bin/sh\nexit 0\n")
                        .archiveStartsHere()
                        .add(memberA)
                        .add(memberB)
                        .withCentralDirectory(),
                    bothListed, ""},
        ArchiveCase{"OnlyAnEndRecord", "PK\x05\x06" + std::string(18, '\0'), "", ""},
        ArchiveCase{"CutInsideAHeader", cutAt(40 + 10), "a.txt\n", "truncated"},
        ArchiveCase{"CutInsideAName", cutAt(40 + 32), "a.txt\n", "truncated"},
        ArchiveCase{"CutInsideData", cutAt(40 + 35 + 3), bothListed, "truncated"},
        ArchiveCase{"CutWhereTheDirectoryBegins", cutAt(81), bothListed, "truncated"},
        ArchiveCase{"CutInsideTheDirectory", cutAt(81 + 20), bothListed, "truncated"},
        ArchiveCase{"CutInsideTheEndRecord", withoutLastBytes(5), bothListed, "truncated"},
        ArchiveCase{"GarbageBetweenMembers",
                    ZipBuilder().add(memberA).raw("JUNKJUNK").add(memberB).withCentralDirectory(),
                    bothListed, "damaged"},
        ArchiveCase{"GarbageAfterAMemberWithoutDirectory",
                    ZipBuilder().add(memberA).raw("JUNKJUNK").bytes(), "a.txt\n", "damaged"},
        ArchiveCase{"SkipPast2To64", plantedBehindAWrappingSkip(), bothListed, "damaged"},
        ArchiveCase{"StreamedWithoutDirectory", streamedWithoutDirectory(), "a.txt\n",
                    "cannot go on after a.txt: its sizes follow its data and no central "
                    "directory record gives them"},
        ArchiveCase{"NotAZip", "just some text\n", "", "not a ZIP archive"},
        ArchiveCase{"EmptyFile", "", "", "not a ZIP archive"}),
    [](const auto& row) { return std::string(row.param.title); });

// The same bytes as CutInsideAHeader, which gives "truncated" and 2 under -f. Here a.txt already
// settles the answer, so the cut at 50 is never reached and the run ends with 0.
TEST(DiagnosticsTest, WithZipNamesOnlyTheWalkEndsAtTheFirstSelectedMember) {
    const TempDir dir;
    const std::string archive = dir.write("x.zip", cutAt(40 + 10));
    const RunResult result = testing::runTalmo({"-z", "a", archive});
    EXPECT_EQ(result.out, archive + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

class OpeningTest : public ::testing::Test {
  protected:
    // Running inside dir lets the tests pass relative names, which the output and messages repeat
    // as given.
    RunResult run(const std::vector<std::string>& args) const {
        RunOptions options;
        options.directory = dir.path();
        return testing::runTalmo(args, options);
    }

    TempDir dir;
};

// Both bad names come before good.zip, so its line proves that neither ended the run. The dot in
// "sub.d" keeps it from being tried with .zip added.
TEST_F(OpeningTest, WhatCannotBeOpenedIsSaidAndTheRunGoesOn) {
    dir.write("good.zip", soundArchive());
    std::filesystem::create_directory(dir.file("sub.d"));
    const RunResult result = run({"-z", "^", "missing.zip", "sub.d", "good.zip"});
    EXPECT_EQ(result.out, "good.zip\n");
    EXPECT_EQ(result.err,
              "talmo: missing.zip: No such file or directory\n"
              "talmo: sub.d: Is a directory (use -r to search below it)\n");
    EXPECT_EQ(result.status, 2);
}

// "myapp" has no myapp.zip beside it and falls back to the bare name, while "both" must stop at
// both.zip, as the bare file is no archive. When neither exists, the message names both tries.
TEST_F(OpeningTest, ANameWithoutDotIsTriedAsGivenAfterZip) {
    dir.write("myapp", "#!/bin/sh\n" + soundArchive());
    dir.write("both.zip", soundArchive());
    dir.write("both", "not this one");
    const RunResult result = run({"-z", "^", "myapp", "both", "nothing"});
    EXPECT_EQ(result.out, "myapp\nboth.zip\n");
    EXPECT_EQ(result.err, "talmo: nothing.zip or nothing: No such file or directory\n");
    EXPECT_EQ(result.status, 2);
}

#ifndef _WIN32
// A plain open of a FIFO for reading waits until a writer comes, and none does here, so a
// regression would show as a hang rather than a failed expectation.
TEST_F(OpeningTest, AFifoIsPassedOverWithoutBlocking) {
    ASSERT_EQ(::mkfifo(dir.file("pipe.zip").c_str(), 0600), 0);
    dir.write("good.zip", soundArchive());
    const RunResult result = run({"-z", "^", "pipe.zip", "good.zip"});
    EXPECT_EQ(result.out, "good.zip\n");
    EXPECT_EQ(result.err, "talmo: pipe.zip: not a regular file\n");
    EXPECT_EQ(result.status, 2);
}
#endif

TEST_F(OpeningTest, StatusFollowsWhatWasSelectedAndWhetherThereWasTrouble) {
    dir.write("good.zip", soundArchive());
    struct StatusRow {
        std::vector<std::string> args;
        int status;
    };
    // Trouble outranks selection: "a" matches in good.zip, yet a missing archive or list file
    // still makes the status 2, and "zzz" with a missing archive gives 2, not 1.
    const StatusRow rows[] = {
        {{"a", "good.zip"}, 0},       {{"zzz", "good.zip"}, 1},
        {{"-i", "^", "good.zip"}, 1}, {{"a", "good.zip", "missing.zip"}, 2},
        {{"zzz", "missing.zip"}, 2},  {{"a", "good.zip", "@missing-list"}, 2},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.args.front() + " " + row.args.back());
        EXPECT_EQ(run(row.args).status, row.status);
    }
}

TEST_F(OpeningTest, ListAndExpressionFileLinesAreReadWhole) {
    // 150 + 1 + 100 + 4 = 255 characters, split by a "/" so that each part stays within the usual
    // limit for one file name.
    const std::string longName = std::string(150, 'p') + "/" + std::string(100, 'q') + ".zip";
    dir.write(longName, soundArchive());
    // The first name ends in CR LF and the second in LF; between them are an empty line and one
    // with only a tab. Two listings and no message show that the CR is dropped and the blank lines
    // name no archive.
    dir.write("list", longName + "\r\n\n\t\n" + longName + "\n");
    // The part that matches comes after 140 characters that match nothing, so an expression cut
    // short before the comma would select no member.
    const std::string longExpression = std::string(140, 'x') + ",^b\\.txt$";
    dir.write("patterns", longExpression + "\n");
    const RunResult result = run({"-f", "#patterns", "@list"});
    EXPECT_EQ(result.out, "b.txt\nb.txt\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// A directory stands in for the unreadable file because on Linux it can be opened for reading and
// fails only when read. A bad list is passed over and good.zip is still searched.
TEST_F(OpeningTest, ListOrExpressionFileThatCannotBeRead) {
    std::filesystem::create_directory(dir.file("folder"));
    dir.write("good.zip", soundArchive());
    const RunResult list = run({"-z", "^", "@folder", "good.zip"});
    EXPECT_EQ(list.out, "good.zip\n");
    EXPECT_EQ(list.err, "Cannot open folder\n");
    EXPECT_EQ(list.status, 2);
    const RunResult patterns = run({"#folder", "good.zip"});
    EXPECT_EQ(patterns.err, "Cannot locate folder\n");
    EXPECT_EQ(patterns.status, 2);
}

}  // namespace
}  // namespace talmo
