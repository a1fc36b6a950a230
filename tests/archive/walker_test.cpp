/*
 * Checks the two walks of an archive, along its local headers and through its central directory,
 * by the entries they hand to a sink and by how and where they say they ended. Archives are built
 * in memory, and tables of cases hold the expected entries and positions; each row runs with its
 * bytes in memory, in a file and in a range of a larger whole. Further tests cover overlapping
 * records, sinks that stop the walk or read its source meanwhile, and headers asked for ahead.
 * Sinks copy what they need while takeEntry runs, and the tests compare the copies afterwards.
 */
#include "archive/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "archive/byte_source.h"
#include "support/prefetch_recording_source.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::le16;
using testing::le32;
using testing::le64;
using testing::PrefetchRecordingSource;
using testing::streamedMember;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;

// One entry as a sink saw it.
struct SeenEntry {
    // A copy, because an entry's name points at the source's bytes, which may be gone by the time
    // the test compares.
    std::string name;
    std::uint64_t compressedSize;
    std::uint64_t uncompressedSize;
    std::uint64_t headerPosition;
    std::uint64_t dataPosition;

    bool operator==(const SeenEntry&) const = default;
};

void PrintTo(const SeenEntry& e, std::ostream* os) {
    *os << ::testing::PrintToString(e.name) << " sizes " << e.compressedSize << "/"
        << e.uncompressedSize << " at " << e.headerPosition << ", data at " << e.dataPosition;
}

// Collects every entry; stops the walk after stopAfter entries when that is not 0.
class CollectingSink : public EntrySink {
  public:
    explicit CollectingSink(std::size_t stopAfter = 0) : limit(stopAfter) {}

    bool takeEntry(const Entry& entry) override {
        seen.push_back({std::string(entry.name), entry.header.compressedSize,
                        entry.header.uncompressedSize, entry.headerPosition, entry.dataPosition});
        // The entry is kept before the answer is given, so the one that stops the walk is in seen
        // too: with a limit of 1 the first entry is recorded, and 1 < 1 gives false.
        return limit == 0 || seen.size() < limit;
    }

    std::vector<SeenEntry> seen;

  private:
    std::size_t limit;
};

// Indexed by the value of a WalkEnd, so the names must stand in the enum's order.
constexpr const char* walkEndNames[] = {"complete",          "stoppedBySink", "truncated",
                                        "damaged",           "cannotGoOn",    "notAZip",
                                        "noCentralDirectory"};
// Compares the count and not the order, and needs noCentralDirectory to remain the last value to
// notice one added without a name.
static_assert(std::size(walkEndNames) == static_cast<std::size_t>(WalkEnd::noCentralDirectory) + 1);

}  // namespace

// Defined outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of WalkEnd itself and not an unnamed one within it.
void PrintTo(WalkEnd end, std::ostream* os) {
    *os << walkEndNames[static_cast<int>(end)];
}

namespace {

// One row of a table. The title becomes part of a test's name, so it must consist of letters and
// digits and differ from the others of its table. start and damaged matter to the walk along local
// headers; the directory walk's test does not look at them.
struct WalkCase {
    const char* title;
    std::string bytes;
    std::vector<SeenEntry> entries;
    WalkEnd end;
    // Not bounded by the source: DataPastTheEnd expects 31 + 1000 = 1031. A complete walk along
    // local headers usually ends at the directory's start, a complete directory walk behind its
    // last record.
    std::uint64_t endPosition;
    std::uint64_t start = 0;
    bool damaged = false;  // damage met
};

// One member with no directory behind it, so that such strings can be joined into an archive;
// member("a") is 30 + 1 + 4 = 35 bytes long.
std::string member(const std::string& name, const std::string& data = "data") {
    return ZipBuilder().add({.name = name, .data = data}).bytes();
}

// Without data the members take 35 and 37 bytes, 72 in all. There is no directory, so a walk to
// the end is expected to say truncated, not complete.
const std::string twoMembers = ZipBuilder().add({.name = "a.txt"}).add({.name = "b/c.txt"}).bytes();

// The block's id 1 and length 16, then the uncompressed size in front of the compressed one, the
// reverse of the header's order. It adds 20 bytes, so the data of a member named "big" starts at
// 30 + 3 + 20 = 53.
std::string zip64Extra(std::uint64_t uncompressed, std::uint64_t compressed) {
    return le16(1) + le16(16) + le64(uncompressed) + le64(compressed);
}

// A directory record of a stored member of size bytes whose local header lies at offset.
std::string recordOf(const std::string& name, std::uint32_t size, std::uint32_t offset) {
    // Built by hand so that a case can state a size or an offset that disagrees with the local
    // header. The record is 46 bytes and the name, 47 for a one-letter name, and gives the size
    // twice because stored data is as long compressed as not.
    return "PK\x01\x02" + le16(20) + le16(20) + le16(8) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(size) + le32(size) + le16(static_cast<std::uint16_t>(name.size())) + le16(0) +
           le16(0) + le16(0) + le16(0) + le32(0) + le32(offset) + name;
}

std::string endRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
    // The count goes in twice, for this disk and for the whole archive; the record is 22 bytes
    // with its empty comment. size and offset are written as given, so a case can state a
    // directory that is not there.
    return "PK\x05\x06" + le16(0) + le16(0) + le16(count) + le16(count) + le32(size) +
           le32(offset) + le16(0);
}

// The records as given, in their order, and the end record, behind the members.
std::string withRecords(const std::string& members, const std::vector<std::string>& records) {
    std::string directory;
    for (const std::string& record : records) {
        directory += record;
    }
    // The offset is the length of the members, so the end record is right about the directory and
    // what is wrong in a case comes from its records.
    return members + directory +
           endRecord(static_cast<std::uint16_t>(records.size()),
                     static_cast<std::uint32_t>(directory.size()),
                     static_cast<std::uint32_t>(members.size()));
}

// Positions below are worked out by hand: a local header is 30 bytes, then the name, the
// extra field, the data and any descriptor.
std::vector<WalkCase> plainCases() {
    // Both 32-bit sizes are 0xFFFFFFFF, the sign that the real ones are in the Zip64 block. The
    // compressed size there must be the true 4, since the walk steps by it: 53 + 4 = 57 is where
    // the next header lies.
    const ZipMember big{.name = "big",
                        .data = "abcd",
                        .compressedSize = 0xFFFFFFFFu,
                        .uncompressedSize = 0xFFFFFFFFu,
                        .extra = zip64Extra(5'000'000'000u, 4)};
    // Where the headers stop, the end record decides: one member stated but no record found gives
    // damaged, none stated gives complete. A skip past 2^64 counts as damage, as 53 +
    // 0xFFFFFFFFFFFFFFF0 would wrap round to 37 and send the walk back. Where the directory knows
    // a later header, the walk resumes there: JUNK at 31 is passed over to the header at 35, and
    // the walk ends complete with damaged set. A name cut at its NUL is still stepped over in
    // full, 5 bytes for "ab".
    return {
        {"MembersInFileOrder",
         twoMembers,
         {{"a.txt", 0, 0, 0, 35}, {"b/c.txt", 0, 0, 35, 72}},
         WalkEnd::truncated,
         72},
        {"CentralDirectoryEndsTheWalk",
         ZipBuilder().add({.name = "a"}).add({.name = "b"}).withCentralDirectory(),
         {{"a", 0, 0, 0, 31}, {"b", 0, 0, 31, 62}},
         WalkEnd::complete,
         62},
        {"EmptyArchive", ZipBuilder().withCentralDirectory(), {}, WalkEnd::complete, 0},
        {"EmptySource", "", {}, WalkEnd::notAZip, 0},
        {"ZeroedDirectory",
         member("a", "1234") + std::string(47, '\0') + endRecord(1, 47, 35),
         {{"a", 4, 4, 0, 31}},
         WalkEnd::damaged,
         35},
        {"EndRecordWhereTheStatedDirectoryShouldBe",
         member("a", "1234") + endRecord(1, 0, 35),
         {{"a", 4, 4, 0, 31}},
         WalkEnd::damaged,
         35},
        {"EndRecordStatingNoMembers",
         member("a", "1234") + endRecord(0, 0, 35),
         {{"a", 4, 4, 0, 31}},
         WalkEnd::complete,
         35},
        {"GarbageAfterMember",
         member("a") + "garbage",
         {{"a", 4, 4, 0, 31}},
         WalkEnd::damaged,
         35,
         0,
         true},
        {"HeaderCutShort",
         member("a") + std::string("PK\x03\x04\x14\x00", 6),
         {{"a", 4, 4, 0, 31}},
         WalkEnd::truncated,
         35},
        {"SignatureCutShort", member("a") + "PK", {{"a", 4, 4, 0, 31}}, WalkEnd::truncated, 35},
        {"NamePastTheEnd",
         member("a") + ZipBuilder().add({.name = "bcd", .nameLength = 100}).bytes(),
         {{"a", 4, 4, 0, 31}},
         WalkEnd::truncated,
         35},
        {"DataPastTheEnd",
         ZipBuilder().add({.name = "a", .compressedSize = 1000}).add({.name = "b"}).bytes(),
         {{"a", 1000, 0, 0, 31}},
         WalkEnd::truncated,
         1031},
        {"SizeNearTwoToThe32",
         ZipBuilder().add({.name = "a", .compressedSize = 0xFFFFFFFFu}).add({.name = "b"}).bytes(),
         {{"a", 0xFFFFFFFFu, 0, 0, 31}},
         WalkEnd::truncated,
         31 + 0xFFFFFFFFull},
        {"EmptyName",
         member("") + member("b"),
         {{"", 4, 4, 0, 30}, {"b", 4, 4, 34, 65}},
         WalkEnd::truncated,
         69},
        {"NameWithNulStaysInStep",
         member(std::string("ab\0cd", 5)) + member("e"),
         {{"ab", 4, 4, 0, 35}, {"e", 4, 4, 39, 70}},
         WalkEnd::truncated,
         74},
        {"LongNameInFull",
         member(std::string(2000, 'n')) + member("z"),
         {{std::string(2000, 'n'), 4, 4, 0, 2030}, {"z", 4, 4, 2034, 2065}},
         WalkEnd::truncated,
         2069},
        {"StartsAtTheStartOffset",
         std::string(100, 'X') + twoMembers,
         {{"a.txt", 0, 0, 100, 135}, {"b/c.txt", 0, 0, 135, 172}},
         WalkEnd::truncated,
         172,
         100},
        {"NoHeaderAtTheStartOffset",
         std::string(99, 'X') + twoMembers,
         {},
         WalkEnd::notAZip,
         100,
         100},
        {"StartOffsetPastTheEnd", twoMembers, {}, WalkEnd::notAZip, 12784, 12784},
        {"SkipPastTwoTo64",
         ZipBuilder()
             .add({.name = "big",
                   .compressedSize = 0xFFFFFFFFu,
                   .uncompressedSize = 0xFFFFFFFFu,
                   .extra = zip64Extra(1, 0xFFFFFFFFFFFFFFF0u)})
             .add({.name = "b"})
             .bytes(),
         {{"big", 0xFFFFFFFFFFFFFFF0u, 1, 0, 53}},
         WalkEnd::damaged,
         0,
         0,
         true},
        {"SkipPastTwoTo64ResumedThroughTheDirectory",
         ZipBuilder()
             .add({.name = "big",
                   .compressedSize = 0xFFFFFFFFu,
                   .uncompressedSize = 0xFFFFFFFFu,
                   .extra = zip64Extra(1, 0xFFFFFFFFFFFFFFF0u)})
             .add({.name = "b"})
             .withCentralDirectory(),
         {{"big", 0xFFFFFFFFFFFFFFF0u, 1, 0, 53}, {"b", 0, 0, 53, 84}},
         WalkEnd::complete,
         84,
         0,
         true},
        {"GarbageResumedAtTheNextKnownHeader",
         ZipBuilder().add({.name = "a"}).raw("JUNK").add({.name = "b"}).withCentralDirectory(),
         {{"a", 0, 0, 0, 31}, {"b", 0, 0, 35, 66}},
         WalkEnd::complete,
         66,
         0,
         true},
        {"GarbageInFrontOfTheDirectory",
         ZipBuilder().add({.name = "a"}).raw("JUNK").withCentralDirectory(),
         {{"a", 0, 0, 0, 31}},
         WalkEnd::complete,
         31,
         0,
         true},
        {"OnlyAnEndRecordThatStatesMembers", endRecord(3, 0, 0), {}, WalkEnd::notAZip, 0},
        {"Zip64ExtraSizes",
         ZipBuilder().add(big).add({.name = "last", .data = "xy"}).bytes(),
         {{"big", 4, 5'000'000'000u, 0, 53}, {"last", 2, 2, 57, 91}},
         WalkEnd::truncated,
         93},
    };
}

std::vector<WalkCase> realWorldCases() {
    const ZipMember last{.name = "last", .data = "xy"};
    // The local header of a streamed member gives its sizes as 0, and a 16-byte descriptor follows
    // the data, so s.txt takes 35 + 5 + 16 = 56 bytes. With a directory the walk takes the size
    // from there; without one it ends as cannotGoOn at the member's header.
    const ZipMember streamed = streamedMember("s.txt", "12345");
    const ZipMember big{.name = "big",
                        .data = "abcd",
                        .compressedSize = 0xFFFFFFFFu,
                        .uncompressedSize = 0xFFFFFFFFu,
                        .extra = zip64Extra(5'000'000'000u, 4)};
    // A block of 4 + 5 = 9 bytes comes first, so the Zip64 block is found only by stepping over
    // blocks by their lengths. The data then begins at 30 + 3 + 9 + 20 = 62.
    ZipMember bigAfterOtherBlock = big;
    bigAfterOtherBlock.extra = "UT" + le16(5) + "12345" + big.extra;
    const ZipMember bigWithoutBlock{.name = "big", .data = "abcd", .uncompressedSize = 0xFFFFFFFFu};
    // Lenient: a local block of 8 bytes holds the value of the one field that overflowed.
    const ZipMember uncompressedInShortBlock{.name = "big",
                                             .data = "abcd",
                                             .uncompressedSize = 0xFFFFFFFFu,
                                             .extra = le16(1) + le16(8) + le64(5'000'000'000u)};
    // Here the single value is the compressed size, as the other did not overflow. Taken for the
    // uncompressed size, it would leave a step of 0xFFFFFFFF bytes, far past the next header at
    // 49.
    const ZipMember compressedInShortBlock{.name = "big",
                                           .data = "abcd",
                                           .compressedSize = 0xFFFFFFFFu,
                                           .extra = le16(1) + le16(8) + le64(4)};
    // 23 bytes long. In the cases with relative offsets the directory counts from behind the
    // script, and the walk is expected to add the 23 back.
    const std::string script = "#!/usr/bin/env python3\n";
    // The plain member p at 0, the directory at 35, the streamed member s at 129 and the end
    // record at 181: the directory lies in front of the member it records.
    const std::string directoryInFront =
        member("p", "1234") + recordOf("p", 4, 0) + recordOf("s", 5, 129) +
        ZipBuilder().add(streamedMember("s", "12345")).bytes() + endRecord(2, 146, 35);
    // Records out of order or doubled show that sizes are looked up by header position and not
    // taken from the next record in turn: a ends at 52, b at 101 and c at 151, though c's record
    // comes first. A spanning marker is 4 bytes, which moves the first header to 4 and its data to
    // 38. The start of 12784 lies beyond its archive, yet the member at 5000 is found through the
    // directory.
    return {
        {"DescriptorSizesFromTheDirectory",
         ZipBuilder().add(streamed).add(last).withCentralDirectory(),
         {{"s.txt", 5, 5, 0, 35}, {"last", 2, 2, 56, 90}},
         WalkEnd::complete,
         92},
        {"DescriptorWithoutDirectoryEndsAfterIt",
         ZipBuilder().add(streamed).add(last).bytes(),
         {{"s.txt", 0, 0, 0, 35}},
         WalkEnd::cannotGoOn,
         0},
        {"DescriptorThroughZip64EndRecord",
         ZipBuilder().add(streamed).add(last).withZip64CentralDirectory(),
         {{"s.txt", 5, 5, 0, 35}, {"last", 2, 2, 56, 90}},
         WalkEnd::complete,
         92},
        {"DescriptorBehindAPrefix",
         ZipBuilder()
             .raw(script)
             .archiveStartsHere()
             .add(last)
             .add(streamed)
             .add(last)
             .withCentralDirectory(),
         {{"last", 2, 2, 23, 57}, {"s.txt", 5, 5, 59, 94}, {"last", 2, 2, 115, 149}},
         WalkEnd::complete,
         151},
        {"DescriptorRecordsOutOfOrder",
         withRecords(ZipBuilder()
                         .add(streamedMember("a", "12345"))
                         .add(streamedMember("b", "xy"))
                         .add(streamedMember("c", "abc"))
                         .bytes(),
                     {recordOf("c", 3, 101), recordOf("a", 5, 0), recordOf("b", 2, 52)}),
         {{"a", 5, 5, 0, 31}, {"b", 2, 2, 52, 83}, {"c", 3, 3, 101, 132}},
         WalkEnd::complete,
         151},
        {"DescriptorRecordedTwice",
         withRecords(
             ZipBuilder().add(streamedMember("a", "12345")).add(streamedMember("b", "xy")).bytes(),
             {recordOf("a", 5, 0), recordOf("a", 5, 0), recordOf("b", 2, 52)}),
         {{"a", 5, 5, 0, 31}, {"b", 2, 2, 52, 83}},
         WalkEnd::complete,
         101},
        {"PlainMemberBetweenDescriptors",
         withRecords(ZipBuilder()
                         .add(streamedMember("a", "12345"))
                         .add({.name = "p", .data = "1234"})
                         .add(streamedMember("b", "xy"))
                         .bytes(),
                     {recordOf("a", 5, 0), recordOf("p", 4, 52), recordOf("b", 2, 87)}),
         {{"a", 5, 5, 0, 31}, {"p", 4, 4, 52, 83}, {"b", 2, 2, 87, 118}},
         WalkEnd::complete,
         136},
        {"DirectoryInFrontOfTheDescriptorMember",
         directoryInFront,
         {{"s", 5, 5, 129, 160}},
         WalkEnd::complete,
         129,
         129,
         true},
        {"Zip64BlockAfterAnotherBlock",
         ZipBuilder().add(bigAfterOtherBlock).add(last).bytes(),
         {{"big", 4, 5'000'000'000u, 0, 62}, {"last", 2, 2, 66, 100}},
         WalkEnd::truncated,
         102},
        {"NoZip64BlockKeepsThe32BitSizes",
         ZipBuilder().add(bigWithoutBlock).add(last).bytes(),
         {{"big", 4, 0xFFFFFFFFu, 0, 33}, {"last", 2, 2, 37, 71}},
         WalkEnd::truncated,
         73},
        {"ShortZip64BlockHoldsTheUncompressedSize",
         ZipBuilder().add(uncompressedInShortBlock).add(last).bytes(),
         {{"big", 4, 5'000'000'000u, 0, 45}, {"last", 2, 2, 49, 83}},
         WalkEnd::truncated,
         85},
        {"ShortZip64BlockHoldsTheCompressedSize",
         ZipBuilder().add(compressedInShortBlock).add(last).bytes(),
         {{"big", 4, 4, 0, 45}, {"last", 2, 2, 49, 83}},
         WalkEnd::truncated,
         85},
        {"ScriptInFrontWithRelativeOffsets",
         ZipBuilder().raw(script).archiveStartsHere().add(last).withCentralDirectory(),
         {{"last", 2, 2, 23, 57}},
         WalkEnd::complete,
         59},
        {"StubInFrontWithAdjustedOffsets",
         ZipBuilder().raw(std::string(3000, 'S')).add(last).withCentralDirectory(),
         {{"last", 2, 2, 3000, 3034}},
         WalkEnd::complete,
         3036},
        {"DirectoryFindsWhatTheStartOffsetMisses",
         ZipBuilder().raw(std::string(5000, 'S')).add(last).withCentralDirectory(),
         {{"last", 2, 2, 5000, 5034}},
         WalkEnd::complete,
         5036,
         12784},
        {"PrefixWithoutEndRecord",
         ZipBuilder().raw(script).add(last).bytes(),
         {},
         WalkEnd::notAZip,
         0},
        {"SpanningMarkerSteppedOver",
         ZipBuilder().raw("PK\x07\x08").add(last).bytes(),
         {{"last", 2, 2, 4, 38}},
         WalkEnd::truncated,
         40},
        {"OldSpanningMarkerSteppedOver",
         ZipBuilder().raw("PK00").add(last).bytes(),
         {{"last", 2, 2, 4, 38}},
         WalkEnd::truncated,
         40},
    };
}

// The three ways of holding an archive's bytes.
enum class Holder { memory, file, range };

const char* holderName(Holder holder) {
    switch (holder) {
        case Holder::memory:
            return "InMemory";
        case Holder::file:
            return "InAFile";
        case Holder::range:
            return "InARange";
    }
    return "";
}

// Walks the bytes held the given way with walk, which is given the source and gives how the
// walk ended.
template <typename Walk>
WalkOutcome walkHeld(const std::string& bytes, Holder holder, Walk walk) {
    // The source lives in this function, so walk must be done with it when it returns; the outcome
    // goes back by value.
    if (holder == Holder::memory) {
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return walk(source);
    }
    if (holder == Holder::file) {
        // Declared before the file and the source, so it is destroyed after them and the directory
        // outlives their use.
        const TempDir dir;
        InputFile file;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // give a WalkOutcome.
        EXPECT_TRUE(file.open(dir.write("arc.zip", bytes)).opened());
        FileSource source(file);
        return walk(source);
    }
    // Inside a larger whole, between bytes that a walk leaking out of the range would list.
    const std::string outside = member("outside");
    // The range begins 41 bytes in (30 + 7 + 4) but counts from its own start, so the expected
    // positions are those of the bytes alone. The copy behind puts a valid header just where a
    // truncated archive ends.
    const std::string whole = outside + bytes + outside;
    MemorySource wholeSource(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    RangeSource source(wholeSource, outside.size(), bytes.size());
    return walk(source);
}

// Walks the local headers of the bytes held the given way from start.
WalkOutcome walkHeld(const std::string& bytes, Holder holder, std::uint64_t start,
                     CollectingSink& sink) {
    return walkHeld(bytes, holder,
                    [&](ByteSource& source) { return walkArchive(source, start, sink); });
}

class WalkerTest : public ::testing::TestWithParam<std::tuple<WalkCase, Holder>> {};

TEST_P(WalkerTest, HandsOnEveryEntryAndSaysHowTheWalkEnded) {
    const auto& [c, holder] = GetParam();
    CollectingSink sink;
    const WalkOutcome outcome = walkHeld(c.bytes, holder, c.start, sink);
    EXPECT_EQ(sink.seen, c.entries);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.position, c.endPosition);
    EXPECT_EQ(outcome.damaged, c.damaged);
}

// Gives names such as EmptySourceInAFile. GoogleTest takes letters, digits and underscores here
// and wants the names within one instantiation to differ.
std::string caseName(const ::testing::TestParamInfo<std::tuple<WalkCase, Holder>>& row) {
    return std::string(std::get<0>(row.param).title) + holderName(std::get<1>(row.param));
}

// Combine pairs each row with each holder, so a row added to the table runs three times.
INSTANTIATE_TEST_SUITE_P(Plain, WalkerTest,
                         ::testing::Combine(::testing::ValuesIn(plainCases()),
                                            ::testing::Values(Holder::memory, Holder::file,
                                                              Holder::range)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(RealWorld, WalkerTest,
                         ::testing::Combine(::testing::ValuesIn(realWorldCases()),
                                            ::testing::Values(Holder::memory, Holder::file,
                                                              Holder::range)),
                         caseName);

// A directory record whose sizes and offset lie in its Zip64 block.
std::string zip64RecordOf(const std::string& name, const std::string& extra) {
    // The two sizes and the offset are 0xFFFFFFFF, so the true values must come from extra, in the
    // order uncompressed size, compressed size, offset. extra is written as given and must bring
    // its own block id and length.
    return "PK\x01\x02" + le16(45) + le16(45) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le16(static_cast<std::uint16_t>(name.size())) +
           le16(static_cast<std::uint16_t>(extra.size())) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(0xFFFFFFFF) + name + extra;
}

// Positions worked out by hand: a directory record is 46 bytes, then the name, the extra
// field and the comment. Entries seen in a walk of the directory have data position 0.
std::vector<WalkCase> directoryCases() {
    const std::string script = "#!/usr/bin/env python3\n";
    const std::string oneMember = member("a", "1234");
    std::string nameTooLong = recordOf("bcd", 4, 0);
    // The name length stands 28 bytes into a record. Set to 10 for a name of 3 letters, it makes
    // the record claim 46 + 10 = 56 bytes; from 82 that reaches 138, past the directory's end at
    // 35 + 96 = 131.
    nameTooLong.replace(28, 2, le16(10));
    const std::string firstRecord = recordOf("a", 4, 0);
    // A complete walk ends behind the last record: members of 35 and 34 bytes and records of 47
    // and 48 give 164. What the record says counts, not the local header: dir.txt with 7 bytes is
    // listed although the header says local.txt with 5. Header positions include a prefix, hence
    // 23 behind the script. The stated count matters too: three stated and one present is damaged,
    // at 82 where the second record should be.
    return {
        {"RecordsInTheirOrder",
         ZipBuilder()
             .add({.name = "a", .data = "1234"})
             .add({.name = "bc", .data = "xy"})
             .withCentralDirectory(),
         {{"a", 4, 4, 0, 0}, {"bc", 2, 2, 35, 0}},
         WalkEnd::complete,
         164},
        {"RecordsOverLocalHeaders",
         withRecords(ZipBuilder().add({.name = "local.txt", .data = "12345"}).bytes(),
                     {recordOf("dir.txt", 7, 0)}),
         {{"dir.txt", 7, 7, 0, 0}},
         WalkEnd::complete,
         97},
        {"Zip64ValuesInTheRecord",
         withRecords(
             member("big", "abcd"),
             {zip64RecordOf("big", le16(1) + le16(24) + le64(5'000'000'000u) + le64(4) + le64(0))}),
         {{"big", 4, 5'000'000'000u, 0, 0}},
         WalkEnd::complete,
         114},
        {"NameUpToItsFirstNul",
         ZipBuilder().add({.name = std::string("ab\0cd", 5)}).withCentralDirectory(),
         {{"ab", 0, 0, 0, 0}},
         WalkEnd::complete,
         86},
        {"PrefixInFront",
         ZipBuilder()
             .raw(script)
             .archiveStartsHere()
             .add({.name = "last", .data = "xy"})
             .withCentralDirectory(),
         {{"last", 2, 2, 23, 0}},
         WalkEnd::complete,
         109},
        {"EmptyDirectory", ZipBuilder().withCentralDirectory(), {}, WalkEnd::complete, 0},
        {"NoEndRecord", twoMembers, {}, WalkEnd::noCentralDirectory, 0},
        {"RecordRunsPastTheDirectory",
         oneMember + firstRecord + nameTooLong + endRecord(2, 96, 35),
         {{"a", 4, 4, 0, 0}},
         WalkEnd::truncated,
         82},
        {"GarbageInTheDirectory",
         oneMember + firstRecord + std::string(46, 'X') + endRecord(2, 93, 35),
         {{"a", 4, 4, 0, 0}},
         WalkEnd::damaged,
         82},
        {"NoRecordOfOneStated", oneMember + endRecord(1, 0, 35), {}, WalkEnd::damaged, 35},
        {"FewerRecordsThanStated",
         oneMember + firstRecord + endRecord(3, 47, 35),
         {{"a", 4, 4, 0, 0}},
         WalkEnd::damaged,
         82},
    };
}

// A suite of its own, because a test body runs with the tables instantiated for its suite and
// these rows hold what a directory walk gives.
class DirectoryWalkTest : public ::testing::TestWithParam<std::tuple<WalkCase, Holder>> {};

TEST_P(DirectoryWalkTest, HandsOnAnEntryForEachRecordAndSaysHowTheWalkEnded) {
    const auto& [c, holder] = GetParam();
    CollectingSink sink;
    const WalkOutcome outcome = walkHeld(
        c.bytes, holder, [&](ByteSource& source) { return walkCentralDirectory(source, sink); });
    EXPECT_EQ(sink.seen, c.entries);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.position, c.endPosition);
}

INSTANTIATE_TEST_SUITE_P(Directory, DirectoryWalkTest,
                         ::testing::Combine(::testing::ValuesIn(directoryCases()),
                                            ::testing::Values(Holder::memory, Holder::file,
                                                              Holder::range)),
                         caseName);

// Whether each record overlaps an earlier one, as the walk of the directory says.
class OverlapSink : public EntrySink {
  public:
    // Returns true whatever the mark, so the walk goes on past an overlap and later records are
    // judged as well.
    bool takeEntry(const Entry& entry) override {
        overlaps.push_back(entry.overlapsAnEarlierRecord);
        return true;
    }
    std::vector<bool> overlaps;
};

// a's member takes bytes 0 to 35, b's 35 to 68, c's 68 to 100; a record of a that says 40
// bytes claims 0 to 70 at the least, one that says 36 bytes 0 to 66.
TEST(DirectoryOverlapTest, RecordsWhoseMembersOverlapAnEarlierOneAreMarked) {
    const std::string members = member("a", "1234") + member("b", "56") + member("c", "7");
    struct Case {
        const char* what;
        std::vector<std::string> records;
        std::vector<bool> overlaps;
    };
    // The mark goes to the record listed later, whichever member lies first in the file. The sizes
    // are chosen around the headers: with 36 bytes a reaches 66, past b's header at 35 but short
    // of c's at 68, so a stays unmarked after c and b is marked. With 70 bytes a reaches at least
    // 100 and takes in c's header.
    const Case cases[] = {
        {"apart", {recordOf("a", 4, 0), recordOf("b", 2, 35)}, {false, false}},
        {"two records of one local header",
         {recordOf("a", 4, 0), recordOf("a", 4, 0), recordOf("b", 2, 35)},
         {false, true, false}},
        {"a header inside an earlier member's data",
         {recordOf("a", 40, 0), recordOf("b", 2, 35)},
         {false, true}},
        {"a member whose data holds an earlier header",
         {recordOf("b", 2, 35), recordOf("a", 40, 0)},
         {false, true}},
        {"out of order, apart",
         {recordOf("c", 1, 68), recordOf("a", 4, 0), recordOf("b", 2, 35)},
         {false, false, false}},
        {"out of order, a header inside an earlier out-of-order member's data",
         {recordOf("c", 1, 68), recordOf("a", 36, 0), recordOf("b", 2, 35)},
         {false, false, true}},
        {"out of order, two records of one local header",
         {recordOf("c", 1, 68), recordOf("a", 4, 0), recordOf("a", 4, 0)},
         {false, false, true}},
        {"out of order, a member whose data holds a header listed before it",
         {recordOf("c", 1, 68), recordOf("a", 70, 0)},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = withRecords(members, c.records);
        MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        OverlapSink sink;
        const WalkOutcome outcome = walkCentralDirectory(source, sink);
        EXPECT_EQ(sink.overlaps, c.overlaps);
        // The outcome sums up the marks; an overlap alone does not change the end, which is still
        // complete.
        EXPECT_EQ(outcome.overlapping, std::ranges::count(c.overlaps, true) > 0);
        EXPECT_EQ(outcome.end, WalkEnd::complete);
    }
}

TEST(WalkerSinkTest, SinkStopsTheWalkAfterAnEntry) {
    const std::string bytes = twoMembers + member("c");
    CollectingSink sink(1);
    const WalkOutcome outcome = walkHeld(bytes, Holder::memory, 0, sink);
    EXPECT_EQ(sink.seen, (std::vector<SeenEntry>{{"a.txt", 0, 0, 0, 35}}));
    EXPECT_EQ(outcome.end, WalkEnd::stoppedBySink);
    // A stopped walk gives the position of the entry last handed over, not of the one that would
    // follow at 35.
    EXPECT_EQ(outcome.position, 0u);
    CollectingSink firstRecord(1);
    const std::string withDirectory =
        ZipBuilder().add({.name = "a"}).add({.name = "b"}).withCentralDirectory();
    const WalkOutcome stopped = walkHeld(withDirectory, Holder::memory, [&](ByteSource& source) {
        return walkCentralDirectory(source, firstRecord);
    });
    EXPECT_EQ(firstRecord.seen, (std::vector<SeenEntry>{{"a", 0, 0, 0, 0}}));
    EXPECT_EQ(stopped.end, WalkEnd::stoppedBySink);
    // Here it is the position of the record: two members of 31 bytes put the first record at 62,
    // while the entry gives its local header's position, 0.
    EXPECT_EQ(stopped.position, 62u);
}

// Members named "a", "b", ... with 70,000 bytes of data each, so that a local header lies
// every 70,031 bytes: far apart.
constexpr std::uint64_t SPARSE_STRIDE = 70'031;

// Returns the builder unfinished, so that the caller can take the bytes with or without a
// directory. One-letter names keep the stride even, and adding i to 'a' runs out of letters after
// 26 members.
ZipBuilder sparseMembers(int count) {
    ZipBuilder builder;
    for (int i = 0; i < count; ++i) {
        builder.add(
            {.name = std::string(1, static_cast<char>('a' + i)), .data = std::string(70'000, 'd')});
    }
    return builder;
}

std::vector<SeenEntry> sparseEntries(int count) {
    std::vector<SeenEntry> entries;
    for (int i = 0; i < count; ++i) {
        entries.push_back({std::string(1, static_cast<char>('a' + i)), 70'000, 70'000,
                           i * SPARSE_STRIDE, i * SPARSE_STRIDE + 31});
    }
    return entries;
}

// After eight long steps in a row the headers that the directory puts further on are asked
// for ahead; the walk still lists what the local headers say, whatever the directory holds.
TEST(WalkerPrefetchTest, SparseArchiveHasItsLaterHeadersAskedForAhead) {
    const std::string members = sparseMembers(12).bytes();
    struct Case {
        const char* title;
        std::string bytes;
        std::vector<std::uint64_t> asked;
    };
    // The offsets are asked for in file order, though the records come as j, x, a: x at 560,748,
    // then j at 630,279. a's offset of 0 lies behind the walk by then and is left out. A wrong
    // record costs a useless read at worst, as the entries seen are the same in these cases.
    const Case cases[] = {
        {"DirectoryOfEveryMember",
         sparseMembers(12).withCentralDirectory(),
         {8 * SPARSE_STRIDE, 9 * SPARSE_STRIDE, 10 * SPARSE_STRIDE, 11 * SPARSE_STRIDE}},
        // Records in the wrong places, one inside member data, and none for the last two.
        {"DirectoryThatDisagrees",
         withRecords(members,
                     {recordOf("j", 70'000, 9 * SPARSE_STRIDE),
                      recordOf("x", 5, 8 * SPARSE_STRIDE + 500), recordOf("a", 70'000, 0)}),
         {8 * SPARSE_STRIDE + 500, 9 * SPARSE_STRIDE}},
        {"NoDirectory", members, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PrefetchRecordingSource source(c.bytes);
        CollectingSink sink;
        walkArchive(source, 0, sink);
        EXPECT_EQ(sink.seen, sparseEntries(12));
        EXPECT_EQ(source.asked, c.asked);
    }
}

TEST(WalkerPrefetchTest, CloseOrFewLongStepsAskForNothing) {
    ZipBuilder close;
    for (int i = 0; i < 40; ++i) {
        // A step is a little over 1,000 bytes here, so even 40 in a row do not count as long.
        close.add({.name = std::to_string(i), .data = std::string(1000, 'd')});
    }
    // Eight sparse members do make long steps, but the one from the eighth leads to the directory,
    // with no header left to ask for.
    for (const std::string& bytes :
         {close.withCentralDirectory(), sparseMembers(8).withCentralDirectory()}) {
        PrefetchRecordingSource source(bytes);
        CollectingSink sink;
        walkArchive(source, 0, sink);
        EXPECT_EQ(source.asked, std::vector<std::uint64_t>{});
    }
}

// Reads the first byte of the walk's own source, through a range of it, at every entry, as the
// walk of an inner archive does, and then the entry's name once more: the name is the source's
// bytes.
class ReadingSink : public CollectingSink {
  public:
    explicit ReadingSink(ByteSource& walked) : source(walked) {}

    bool takeEntry(const Entry& entry) override {
        // The order matters: the entry is recorded, then offset 0 is read through a range, and
        // then the name is read again. If that read had moved the walk's own window,
        // namesAfterwards would show other bytes.
        const bool goOn = CollectingSink::takeEntry(entry);
        const std::unique_ptr<ByteSource> whole = source.range(0, source.size());
        const ByteWindow window = whole->windowAt(0, 1);
        firstBytes += window.length > 0 ? static_cast<char>(window.bytes[0]) : '-';
        namesAfterwards += entry.name;
        return goOn;
    }

    // Must be the very source being walked, and outlive the sink; reading a different one would
    // not put the walk's window to the test.
    ByteSource& source;
    std::string firstBytes;
    std::string namesAfterwards;
};

// The file's read window lies far behind its start when the sink reads there: the walk's
// window and the entry's name must stay as they were.
TEST(WalkerFileTest, SinkMayReadTheWalksSourceMeanwhile) {
    // a's 307,200 bytes put b's header at 307,231 and c's at 307,262, so at those entries the sink
    // reads far from where the walk stands.
    const std::string bytes = ZipBuilder()
                                  .add({.name = "a", .data = std::string(300 * 1024, 'x')})
                                  .add({.name = "b"})
                                  .add({.name = "c"})
                                  .withCentralDirectory();
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("arc.zip", bytes)).opened());
    FileSource source(file);
    ReadingSink sink(source);
    const WalkOutcome outcome = walkArchive(source, 0, sink);
    EXPECT_EQ(sink.seen, (std::vector<SeenEntry>{{"a", 307200, 307200, 0, 31},
                                                 {"b", 0, 0, 307231, 307262},
                                                 {"c", 0, 0, 307262, 307293}}));
    // One P for each entry, the first byte of the local header signature at offset 0.
    EXPECT_EQ(sink.firstBytes, "PPP");
    EXPECT_EQ(sink.namesAfterwards, "abc");
    EXPECT_EQ(outcome.end, WalkEnd::complete);
}

}  // namespace
}  // namespace talmo
