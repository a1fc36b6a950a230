// The records of the ZIP format that the walker and the central directory both read: the
// little-endian fields, the local header, the extra field's blocks and the Zip64 values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace talmo {

inline constexpr std::size_t LOCAL_HEADER_SIZE = 30;
inline constexpr std::size_t DIRECTORY_RECORD_SIZE = 46;
inline constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
// A 32-bit size or offset field whose value lies in the Zip64 block, and its 16-bit fellow.
inline constexpr std::uint32_t ZIP64_MARK_32 = 0xFFFFFFFF;
inline constexpr std::uint16_t ZIP64_MARK_16 = 0xFFFF;

// Little-endian fields of a record held in bytes.
inline std::uint16_t readLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t readLe64(const unsigned char* p) {
    return readLe32(p) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

// Whether the bytes begin "PK" and then the two given record kind bytes. One comparison of
// the four bytes read as a number: the walk asks this of every header.
inline bool hasSignature(const unsigned char* bytes, unsigned char third, unsigned char fourth) {
    return readLe32(bytes) == (0x4B50u | static_cast<std::uint32_t>(third) << 16 |
                               static_cast<std::uint32_t>(fourth) << 24);
}

// One local file header as read; sizes are 64-bit so that Zip64 values fit.
struct LocalHeader {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
};

// Decodes the 30 bytes of a local header, signature included. Inline: the walk does it for
// every member.
inline LocalHeader decodeLocalHeader(const unsigned char* bytes) {
    LocalHeader header;
    header.versionNeeded = readLe16(bytes + 4);
    header.flags = readLe16(bytes + 6);
    header.method = readLe16(bytes + 8);
    header.modTime = readLe16(bytes + 10);
    header.modDate = readLe16(bytes + 12);
    header.crc = readLe32(bytes + 14);
    header.compressedSize = readLe32(bytes + 18);
    header.uncompressedSize = readLe32(bytes + 22);
    header.nameLength = readLe16(bytes + 26);
    header.extraLength = readLe16(bytes + 28);
    return header;
}

// One record of the central directory as read: the fields it shares with the local header,
// and where that header lies, counted from the start of the archive.
struct DirectoryRecord {
    LocalHeader header;
    std::uint16_t commentLength = 0;
    std::uint64_t localHeader = 0;

    // Whether a field holds ZIP64_MARK_32, so that its value lies in the Zip64 block.
    bool needsZip64() const {
        return header.compressedSize == ZIP64_MARK_32 || header.uncompressedSize == ZIP64_MARK_32 ||
               localHeader == ZIP64_MARK_32;
    }
    // The whole record's length: the fixed part, the name, the extra field and the comment.
    std::size_t length() const {
        return DIRECTORY_RECORD_SIZE + header.nameLength + header.extraLength + commentLength;
    }
};

// Decodes the 46 bytes of a directory record, signature included.
inline DirectoryRecord decodeDirectoryRecord(const unsigned char* bytes) {
    DirectoryRecord record;
    record.header.versionNeeded = readLe16(bytes + 6);
    record.header.flags = readLe16(bytes + 8);
    record.header.method = readLe16(bytes + 10);
    record.header.modTime = readLe16(bytes + 12);
    record.header.modDate = readLe16(bytes + 14);
    record.header.crc = readLe32(bytes + 16);
    record.header.compressedSize = readLe32(bytes + 20);
    record.header.uncompressedSize = readLe32(bytes + 24);
    record.header.nameLength = readLe16(bytes + 28);
    record.header.extraLength = readLe16(bytes + 30);
    record.commentLength = readLe16(bytes + 32);
    record.localHeader = readLe32(bytes + 42);
    return record;
}

// The data of one block of an extra field.
struct ExtraBlock {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The first block with this id among the extra field's blocks, its size cut to the bytes that
// are there; false when there is none.
bool findExtraBlock(const unsigned char* extra, std::size_t length, std::uint16_t id,
                    ExtraBlock& found);

// Replaces each field that holds ZIP64_MARK_32, in the order given, by the next 64-bit value
// of the Zip64 block among the extra field's blocks, as far as the block's values go.
void takeZip64Values(const unsigned char* extra, std::size_t length,
                     std::initializer_list<std::uint64_t*> fields);

// The local header's sizes from the Zip64 block among the extra field's blocks.
void applyLocalZip64(const unsigned char* extra, std::size_t length, LocalHeader& header);
// The directory record's marked fields from the Zip64 block among the extra field's blocks,
// which holds just the fields that overflowed, in the order of the format.
void applyDirectoryZip64(const unsigned char* extra, std::size_t length, DirectoryRecord& record);

}  // namespace talmo
