// Walks the local file headers of one archive and hands each selected entry on.
#pragma once

#include <cstdint>
#include <string>

#include "archive/reader.h"
#include "platform/platform.h"

namespace talmo {

// Where the first local header of a self-extracting archive lies.
inline constexpr std::uint64_t SFX_START_V092 = 15198;
inline constexpr std::uint64_t SFX_START_V102 = 18191;
inline constexpr std::uint64_t SFX_START_DEFAULT = 12784;

inline constexpr std::size_t LOCAL_HEADER_SIZE = 30;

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

// Takes the sizes from the Zip64 extended information block among the extra field's blocks.
void applyLocalZip64(const unsigned char* extra, std::size_t length, LocalHeader& header);

// The member name of the entry being handled, up to its first NUL.
extern std::string entryName;

// Walks the archive from its start offset until the headers end.
void scanArchive(InputFile& archive, const std::string& name);

}  // namespace talmo
