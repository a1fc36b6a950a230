/*
 * Finds the Zip64 block in an extra field and copies its 64-bit values over the header fields that
 * hold the 32-bit mark. Both the local and the directory variant search with findExtraBlock and
 * fill marked fields through takeMarkedValues, but a local block of full size bypasses the marks.
 * Without a block the fields stay as they were.
 */
#include "archive/zip_records.h"

#include <algorithm>

namespace talmo {

namespace {

constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::size_t BLOCK_HEADER_SIZE = 4;
// A local Zip64 block with both sizes.
constexpr std::size_t BOTH_SIZES = 16;

void takeMarkedValues(const ExtraBlock& block, std::initializer_list<std::uint64_t*> fields) {
    std::size_t used = 0;
    for (std::uint64_t* field : fields) {
        // An unmarked field consumes no bytes; a marked one beyond the block's end keeps its mark.
        if (*field == ZIP64_MARK_32 && used + 8 <= block.size) {
            *field = readLe64(block.data + used);
            used += 8;
        }
    }
}

}  // namespace

bool findExtraBlock(const unsigned char* extra, std::size_t length, std::uint16_t id,
                    ExtraBlock& found) {
    for (std::size_t at = 0; at + BLOCK_HEADER_SIZE <= length;) {
        // The loop condition keeps this subtraction from wrapping. With length 10, a first block
        // stating 20 bytes is cut to 6, and the search ends at 10.
        const std::size_t size =
            std::min<std::size_t>(readLe16(extra + at + 2), length - at - BLOCK_HEADER_SIZE);
        if (readLe16(extra + at) == id) {
            found = {extra + at + BLOCK_HEADER_SIZE, size};
            return true;
        }
        at += BLOCK_HEADER_SIZE + size;
    }
    return false;
}

void takeZip64Values(const unsigned char* extra, std::size_t length,
                     std::initializer_list<std::uint64_t*> fields) {
    ExtraBlock block;
    if (findExtraBlock(extra, length, ZIP64_EXTRA_ID, block)) {
        takeMarkedValues(block, fields);
    }
}

void applyLocalZip64(const unsigned char* extra, std::size_t length, LocalHeader& header) {
    ExtraBlock block;
    if (!findExtraBlock(extra, length, ZIP64_EXTRA_ID, block)) {
        return;
    }
    // A local block of full size holds both sizes, whichever of them overflowed.
    if (block.size >= BOTH_SIZES) {
        header.uncompressedSize = readLe64(block.data);
        header.compressedSize = readLe64(block.data + 8);
        return;
    }
    // Lenient: a block with one value holds the first field that overflowed.
    takeMarkedValues(block, {&header.uncompressedSize, &header.compressedSize});
}

void applyDirectoryZip64(const unsigned char* extra, std::size_t length, DirectoryRecord& record) {
    // If only localHeader is marked, it takes the block's first 8 bytes.
    takeZip64Values(
        extra, length,
        {&record.header.uncompressedSize, &record.header.compressedSize, &record.localHeader});
}

}  // namespace talmo
