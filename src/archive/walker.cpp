#include "archive/walker.h"

#include <cstring>
#include <limits>

#include "archive/extraction.h"
#include "archive/reader.h"
#include "archive/report.h"
#include "cli/settings.h"
#include "match/expression_list.h"
#include "path/file_name.h"

namespace talmo {

std::string entryName;

namespace {

constexpr unsigned char LOCAL_HEADER_SIGNATURE[4] = {'P', 'K', 3, 4};

bool isExeName(const std::string& name) {
    const char* extension = extensionOf(name.c_str());
    return extension != nullptr && std::strlen(extension) == 3 &&
           (extension[0] | 0x20) == 'e' && (extension[1] | 0x20) == 'x' &&
           (extension[2] | 0x20) == 'e';
}

std::uint64_t startOffsetOf(const std::string& name) {
    if (!isExeName(name)) {
        return 0;
    }
    if (settings.sfxVersion092) {
        return SFX_START_V092;
    }
    return settings.sfxVersion102 ? SFX_START_V102 : SFX_START_DEFAULT;
}

// The name up to its first NUL: what is matched and listed. All stored bytes are still
// stepped over by the caller.
void takeEntryName(const unsigned char* bytes, std::size_t length) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    entryName.assign(text, length == 0 ? 0 : strnlen(text, length));
}

// 1 when the walk of this archive is to stop after the entry.
int handEntryOn(const LocalHeader& header, const std::string& archive) {
    if (!isNameSelected(entryName.c_str(), settings.invertMatch)) {
        return 0;
    }
    if (settings.unzipMatches) {
        extractEntry(header, entryName, archive);
        return 0;
    }
    return reportEntry(header, entryName, archive);
}

}  // namespace

LocalHeader decodeLocalHeader(const unsigned char* bytes) {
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

void scanArchive(InputFile& archive, const std::string& name) {
    ArchiveReader reader(archive);
    std::uint64_t position = startOffsetOf(name);
    for (;;) {
        std::size_t got = 0;
        const unsigned char* bytes = reader.bytesAt(position, LOCAL_HEADER_SIZE, got);
        // A header cut short by the end of the file ends the walk like any other
        // non-header bytes: the central directory, a data descriptor, garbage.
        if (got < LOCAL_HEADER_SIZE || std::memcmp(bytes, LOCAL_HEADER_SIGNATURE, 4) != 0) {
            return;
        }
        const LocalHeader header = decodeLocalHeader(bytes);
        position += LOCAL_HEADER_SIZE;
        const unsigned char* nameBytes = reader.bytesAt(position, header.nameLength, got);
        if (got < header.nameLength) {
            return;
        }
        takeEntryName(nameBytes, header.nameLength);
        position += header.nameLength;
        if (handEntryOn(header, name)) {
            return;
        }
        const std::uint64_t skip = header.extraLength + header.compressedSize;
        if (skip > std::numeric_limits<std::uint64_t>::max() - position) {
            return;
        }
        position += skip;
    }
}

}  // namespace talmo
