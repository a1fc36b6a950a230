#include "archive/walker.h"

#include <gtest/gtest.h>

#include "cli/settings.h"
#include "match/expression_list.h"
#include "support/captured_console.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::CapturedConsole;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;

struct WalkCase {
    const char* title;
    std::string archiveName;  // decides the start offset
    std::string bytes;
    std::string expected;  // entry names, one per line (-f listing of every member)
    std::int16_t sfx092 = 0;
    std::int16_t sfx102 = 0;
};

std::string member(const std::string& name, const std::string& data = "data") {
    return ZipBuilder().add({.name = name, .data = data}).bytes();
}

std::string prefixed(std::size_t length, const std::string& archive) {
    return std::string(length, 'X') + archive;
}

const std::string twoMembers = ZipBuilder().add({.name = "a.txt"}).add({.name = "b/c.txt"}).bytes();

std::vector<WalkCase> walkCases() {
    return {
        {"MembersInFileOrder", "arc.zip", twoMembers, "a.txt\nb/c.txt\n"},
        {"CentralDirectoryEndsTheWalk", "arc.zip",
         ZipBuilder().add({.name = "a"}).add({.name = "b"}).withCentralDirectory(), "a\nb\n"},
        {"EmptyArchive", "arc.zip", ZipBuilder().withCentralDirectory(), ""},
        {"EmptyFile", "arc.zip", "", ""},
        {"GarbageAfterMember", "arc.zip", member("a") + "garbage", "a\n"},
        {"HeaderCutShort", "arc.zip", member("a") + std::string("PK\x03\x04\x14\x00", 6), "a\n"},
        {"SignatureCutShort", "arc.zip", member("a") + "PK", "a\n"},
        {"NamePastTheEnd", "arc.zip",
         member("a") + ZipBuilder().add({.name = "bcd", .nameLength = 100}).bytes(), "a\n"},
        {"DataPastTheEnd", "arc.zip",
         ZipBuilder().add({.name = "a", .compressedSize = 1000}).add({.name = "b"}).bytes(), "a\n"},
        {"SizeNearTwoToThe32", "arc.zip",
         ZipBuilder().add({.name = "a", .compressedSize = 0xFFFFFFFFu}).add({.name = "b"}).bytes(),
         "a\n"},
        {"EmptyName", "arc.zip", member("") + member("b"), "\nb\n"},
        {"NameWithNulStaysInStep", "arc.zip", member(std::string("ab\0cd", 5)) + member("e"),
         "ab\ne\n"},
        {"LongNameInFull", "arc.zip", member(std::string(2000, 'n')) + member("z"),
         std::string(2000, 'n') + "\nz\n"},
        {"ExeAtDefaultOffset", "x.exe", prefixed(SFX_START_DEFAULT, twoMembers),
         "a.txt\nb/c.txt\n"},
        {"ExeExtensionInAnyCase", "X.ExE", prefixed(SFX_START_DEFAULT, twoMembers),
         "a.txt\nb/c.txt\n"},
        {"ExeVersion092", "x.exe", prefixed(SFX_START_V092, twoMembers), "a.txt\nb/c.txt\n", 1},
        {"ExeVersion102", "x.exe", prefixed(SFX_START_V102, twoMembers), "a.txt\nb/c.txt\n", 0, 1},
        {"BothVersionsTake092", "x.exe", prefixed(SFX_START_V092, twoMembers), "a.txt\nb/c.txt\n",
         1, 1},
        {"ExeShorterThanItsOffset", "x.exe", twoMembers, ""},
        {"ExeAtAnotherOffset", "x.exe", prefixed(SFX_START_DEFAULT - 1, twoMembers), ""},
        {"SelfExtractorUnderZipName", "x.zip", prefixed(SFX_START_DEFAULT, twoMembers), ""},
    };
}

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.title;
}

class WalkerTest : public ::testing::TestWithParam<WalkCase> {
  protected:
    void SetUp() override {
        resetSettings();
        clearExpressionList();
        settings.entryNamesOnly = 1;
        settings.fullListing = 0;
    }
    void TearDown() override { clearExpressionList(); }

    // Walks the bytes as an archive of that name and gives what was listed.
    std::string walk(const std::string& name, const std::string& bytes, const char* pattern) {
        EXPECT_EQ(compileExpressionList(pattern), ListOutcome::stored);
        const TempDir dir;
        InputFile archive;
        EXPECT_EQ(archive.open(dir.write(name, bytes)), 1);
        const CapturedConsole console;
        scanArchive(archive, name);
        return console.out();
    }
};

TEST_P(WalkerTest, ListsEveryMemberUntilTheHeadersEnd) {
    const WalkCase& c = GetParam();
    settings.sfxVersion092 = c.sfx092;
    settings.sfxVersion102 = c.sfx102;
    EXPECT_EQ(walk(c.archiveName, c.bytes, "$"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Archives, WalkerTest, ::testing::ValuesIn(walkCases()),
                         [](const auto& row) { return std::string(row.param.title); });

// Real-world layouts: sizes behind the data, Zip64 sizes, bytes in front of the archive.
std::string zip64Extra(std::uint64_t uncompressed, std::uint64_t compressed) {
    return testing::le16(1) + testing::le16(16) + testing::le64(uncompressed) +
           testing::le64(compressed);
}

const ZipMember streamed{.name = "s.txt",
                         .data = "12345",
                         .flags = 8,
                         .compressedSize = 0,
                         .uncompressedSize = 0,
                         .descriptor = "PK\x07\x08" + std::string(12, '\0')};

// A directory record of a stored member of size bytes whose local header lies at offset.
std::string recordOf(const std::string& name, std::uint32_t size, std::uint32_t offset) {
    using testing::le16;
    using testing::le32;
    return "PK\x01\x02" + le16(20) + le16(20) + le16(8) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(size) + le32(size) + le16(static_cast<std::uint16_t>(name.size())) + le16(0) +
           le16(0) + le16(0) + le16(0) + le32(0) + le32(offset) + name;
}

// The records as given, in their order, and the end record, behind the members.
std::string withRecords(const std::string& members, const std::vector<std::string>& records) {
    std::string directory;
    for (const std::string& record : records) {
        directory += record;
    }
    const auto count = static_cast<std::uint16_t>(records.size());
    return members + directory + "PK\x05\x06" + testing::le16(0) + testing::le16(0) +
           testing::le16(count) + testing::le16(count) +
           testing::le32(static_cast<std::uint32_t>(directory.size())) +
           testing::le32(static_cast<std::uint32_t>(members.size())) + testing::le16(0);
}

// A member whose sizes follow its data; its local header says 0.
ZipMember streamedAs(const std::string& name, const std::string& data) {
    ZipMember member = streamed;
    member.name = name;
    member.data = data;
    return member;
}

std::vector<WalkCase> realWorldCases() {
    const ZipMember last{.name = "last", .data = "xy"};
    const ZipMember big{.name = "big",
                        .data = "abcd",
                        .compressedSize = 0xFFFFFFFFu,
                        .uncompressedSize = 0xFFFFFFFFu,
                        .extra = zip64Extra(5'000'000'000u, 4)};
    ZipMember bigAfterOtherBlock = big;
    bigAfterOtherBlock.extra = "UT" + testing::le16(5) + "12345" + big.extra;
    const ZipMember bigWithoutBlock{.name = "big", .data = "abcd", .uncompressedSize = 0xFFFFFFFFu};
    const std::string script = "#!/usr/bin/env python3\n";
    return {
        {"DescriptorSizesFromTheDirectory", "arc.zip",
         ZipBuilder().add(streamed).add(last).withCentralDirectory(),
         "s.txt                   5  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"DescriptorWithoutDirectoryEndsAfterIt", "arc.zip",
         ZipBuilder().add(streamed).add(last).bytes(),
         "s.txt                   0  00/?\?\?/1980  00:00:00\n"},
        {"DescriptorThroughZip64EndRecord", "arc.zip",
         ZipBuilder().add(streamed).add(last).withZip64CentralDirectory(),
         "s.txt                   5  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"DescriptorBehindAPrefix", "arc.zip",
         ZipBuilder()
             .raw(script)
             .archiveStartsHere()
             .add(last)
             .add(streamed)
             .add(last)
             .withCentralDirectory(),
         "last                    2  00/?\?\?/1980  00:00:00\n"
         "s.txt                   5  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        // Streamed members a, b and c: local headers at 0, 52 and 101.
        {"DescriptorRecordsOutOfOrder", "arc.zip",
         withRecords(ZipBuilder()
                         .add(streamedAs("a", "12345"))
                         .add(streamedAs("b", "xy"))
                         .add(streamedAs("c", "abc"))
                         .bytes(),
                     {recordOf("c", 3, 101), recordOf("a", 5, 0), recordOf("b", 2, 52)}),
         "a                       5  00/?\?\?/1980  00:00:00\n"
         "b                       2  00/?\?\?/1980  00:00:00\n"
         "c                       3  00/?\?\?/1980  00:00:00\n"},
        {"DescriptorRecordedTwice", "arc.zip",
         withRecords(ZipBuilder().add(streamedAs("a", "12345")).add(streamedAs("b", "xy")).bytes(),
                     {recordOf("a", 5, 0), recordOf("a", 5, 0), recordOf("b", 2, 52)}),
         "a                       5  00/?\?\?/1980  00:00:00\n"
         "b                       2  00/?\?\?/1980  00:00:00\n"},
        // a at 0, the plain member p at 52, b at 87.
        {"PlainMemberBetweenDescriptors", "arc.zip",
         withRecords(ZipBuilder()
                         .add(streamedAs("a", "12345"))
                         .add({.name = "p", .data = "1234"})
                         .add(streamedAs("b", "xy"))
                         .bytes(),
                     {recordOf("a", 5, 0), recordOf("p", 4, 52), recordOf("b", 2, 87)}),
         "a                       5  00/?\?\?/1980  00:00:00\n"
         "p                       4  00/?\?\?/1980  00:00:00\n"
         "b                       2  00/?\?\?/1980  00:00:00\n"},
        {"Zip64ExtraSizes", "arc.zip", ZipBuilder().add(big).add(last).bytes(),
         "big          5,000,000,000  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"Zip64BlockAfterAnotherBlock", "arc.zip",
         ZipBuilder().add(bigAfterOtherBlock).add(last).bytes(),
         "big          5,000,000,000  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"NoZip64BlockKeepsThe32BitSizes", "arc.zip",
         ZipBuilder().add(bigWithoutBlock).add(last).bytes(),
         "big          4,294,967,295  00/?\?\?/1980  00:00:00\n"
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"ScriptInFrontWithRelativeOffsets", "app.pyz",
         ZipBuilder().raw(script).archiveStartsHere().add(last).withCentralDirectory(),
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"StubInFrontWithAdjustedOffsets", "app.bin",
         ZipBuilder().raw(std::string(3000, 'S')).add(last).withCentralDirectory(),
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"ExeOfAnotherLayout", "x.exe",
         ZipBuilder().raw(std::string(5000, 'S')).add(last).withCentralDirectory(),
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"PrefixWithoutEndRecord", "app.bin", ZipBuilder().raw(script).add(last).bytes(), ""},
        {"SpanningMarkerSteppedOver", "arc.zip", ZipBuilder().raw("PK\x07\x08").add(last).bytes(),
         "last                    2  00/?\?\?/1980  00:00:00\n"},
        {"OldSpanningMarkerSteppedOver", "arc.zip", ZipBuilder().raw("PK00").add(last).bytes(),
         "last                    2  00/?\?\?/1980  00:00:00\n"},
    };
}

class RealWorldWalkTest : public WalkerTest {};

TEST_P(RealWorldWalkTest, ListsTrueSizes) {
    settings.verbose = 1;
    EXPECT_EQ(walk(GetParam().archiveName, GetParam().bytes, "$"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Archives, RealWorldWalkTest, ::testing::ValuesIn(realWorldCases()),
                         [](const auto& row) { return std::string(row.param.title); });

TEST_F(WalkerTest, OnlySelectedMembersAreListed) {
    const std::string bytes = ZipBuilder().add({.name = "a.txt"}).add({.name = "b.doc"}).bytes();
    EXPECT_EQ(walk("arc.zip", bytes, "txt$"), "a.txt\n");
}

TEST_F(WalkerTest, ArchiveNamesOnlyStopsAtTheFirstSelectedMember) {
    settings.entryNamesOnly = 0;
    settings.zipNamesOnly = 1;
    const std::string bytes =
        ZipBuilder().add({.name = "a"}).add({.name = "b1"}).add({.name = "b2"}).bytes();
    EXPECT_EQ(walk("arc.zip", bytes, "b"), "arc.zip\n");
}

TEST_F(WalkerTest, DirectoryGivenAsArchiveListsNothing) {
    const TempDir dir;
    InputFile archive;
    if (archive.open(dir.path()) == 0) {
        GTEST_SKIP() << "this system does not open a directory as a file";
    }
    ASSERT_EQ(compileExpressionList("$"), ListOutcome::stored);
    const CapturedConsole console;
    scanArchive(archive, dir.path());
    EXPECT_EQ(console.out(), "");
}

}  // namespace
}  // namespace talmo
