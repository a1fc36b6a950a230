/*
 * Builds small archives byte by byte, writes them to a temporary file and checks what
 * CentralDirectory makes of them. Each parameter row pairs an archive with the entries expected
 * from it; the parameterized test loads the directory through FileSource and ArchiveReader, then
 * looks each entry up by its local header offset and asks where the next header lies. The rows
 * differ in how far the end record can be believed. A separate test covers an archive that has no
 * end record.
 */
#include "archive/central_directory.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::le16;
using testing::le32;
using testing::le64;
using testing::TempDir;
using testing::ZipBuilder;

// A central directory record of a stored member with the given size fields.
std::string directoryRecord(const std::string& name, std::uint32_t compressed,
                            std::uint32_t uncompressed, std::uint32_t offset,
                            const std::string& extra = "") {
    // Flag value 8 sets bit 3, which marks sizes that follow the data, as in a streamed member.
    // The fixed part takes 46 bytes, so a one-letter name without extra data makes a record of 47.
    return "PK\x01\x02" + le16(45) + le16(45) + le16(8) + le16(0) + le32(0) + le32(0) +
           le32(compressed) + le32(uncompressed) + le16(static_cast<std::uint16_t>(name.size())) +
           le16(static_cast<std::uint16_t>(extra.size())) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(offset) + name + extra;
}

// The count goes in twice, as the entries on this disk and the entries in total. With an empty
// comment the record is 22 bytes long and ends the archive.
std::string endRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
    return "PK\x05\x06" + le16(0) + le16(0) + le16(count) + le16(count) + le32(size) +
           le32(offset) + le16(0);
}

struct DirectoryCase {
    const char* title;
    std::string bytes;
    std::vector<DirectoryEntry> entries;  // in local header order
    std::uint64_t directoryStart;         // where the header after the last entry lies
};

// GoogleTest finds this overload by its name and prints the title for a failing row, not the raw
// bytes of the struct.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.title;
}

// Members of 5 and 2 bytes; headers at 0 and 52, the directory at 101.
std::string streamedMembers() {
    // The first member takes 30 header bytes, 1 of name, 5 of data and 16 of data descriptor, 52
    // in all; the second takes 30 + 1 + 2 + 16 = 49, which puts the directory at 101.
    return ZipBuilder()
        .add(testing::streamedMember("a", "12345"))
        .add(testing::streamedMember("b", "xy"))
        .bytes();
}

std::vector<DirectoryCase> directoryCases() {
    const std::string members = streamedMembers();
    const std::string records = directoryRecord("a", 5, 5, 0) + directoryRecord("b", 2, 2, 52);
    const auto size = static_cast<std::uint32_t>(records.size());
    // Info-ZIP writing Zip64 to a pipe: the uncompressed size only in the directory's Zip64
    // block, and 0xFFFFFFFF as the directory offset with no Zip64 end record to hold it.
    const std::string zip64Records =
        directoryRecord("a", 5, 0xFFFFFFFF, 0, le16(1) + le16(8) + le64(5'000'000'000)) +
        directoryRecord("b", 2, 2, 52);
    const auto zip64Size = static_cast<std::uint32_t>(zip64Records.size());
    // The directory ends where the end record begins, so its start also follows from its size.
    // With seven bytes in front it lies at 108 while the record says 101; the difference of 7
    // moves the headers from 0 and 52 to 7 and 59.
    return {
        {"OffsetsAsStated",
         members + records + endRecord(2, size, 101),
         {{0, 5, 5}, {52, 2, 2}},
         101},
        {"PrefixAllowedFor",
         std::string(7, 'S') + members + records + endRecord(2, size, 101),
         {{7, 5, 5}, {59, 2, 2}},
         108},
        {"OffsetUnsetWithoutZip64EndRecord",
         members + zip64Records + endRecord(2, zip64Size, 0xFFFFFFFF),
         {{0, 5, 5'000'000'000}, {52, 2, 2}},
         101},
        {"CountUnsetWithoutZip64EndRecord",
         members + records + endRecord(0xFFFF, size, 101),
         {{0, 5, 5}, {52, 2, 2}},
         101},
    };
}

class CentralDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(CentralDirectoryTest, FindsEveryRecordedMember) {
    const DirectoryCase& c = GetParam();
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("arc.zip", c.bytes)).opened());
    FileSource source(file);
    ArchiveReader reader(source);
    CentralDirectory directory;
    ASSERT_EQ(directory.load(reader), 1);
    ASSERT_NE(directory.firstEntry(), nullptr);
    EXPECT_EQ(directory.firstEntry()->localHeader, c.entries.front().localHeader);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        const DirectoryEntry& expected = c.entries[i];
        SCOPED_TRACE(i);
        const DirectoryEntry* found = directory.entryAt(expected.localHeader);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->compressedSize, expected.compressedSize);
        EXPECT_EQ(found->uncompressedSize, expected.uncompressedSize);
        // The last entry has no successor, so the directory's own start bounds it.
        const std::uint64_t next =
            i + 1 < c.entries.size() ? c.entries[i + 1].localHeader : c.directoryStart;
        EXPECT_EQ(directory.headerAfter(*found), next);
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, CentralDirectoryTest, ::testing::ValuesIn(directoryCases()),
                         [](const auto& row) { return std::string(row.param.title); });

TEST(CentralDirectoryLoadTest, NoEndRecordLoadsNothing) {
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("arc.zip", streamedMembers())).opened());
    FileSource source(file);
    ArchiveReader reader(source);
    CentralDirectory directory;
    EXPECT_EQ(directory.load(reader), 0);
}

}  // namespace
}  // namespace talmo
