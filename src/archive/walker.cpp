#include "archive/walker.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "archive/central_directory.h"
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
constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint32_t NO_SIZE_32 = 0xFFFFFFFF;
// Stands for "no further header": no real header can lie at the last byte of a 2^64 file.
constexpr std::uint64_t NO_HEADER = std::numeric_limits<std::uint64_t>::max();

bool isExeName(const std::string& name) {
    const char* extension = extensionOf(name.c_str());
    return extension != nullptr && std::strlen(extension) == 3 && (extension[0] | 0x20) == 'e' &&
           (extension[1] | 0x20) == 'x' && (extension[2] | 0x20) == 'e';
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
    // Copied whole, then cut: a copy of known length starts at once, and the search for a NUL
    // then runs over bytes already at hand.
    entryName.assign(reinterpret_cast<const char*>(bytes), length);
    entryName.resize(std::strlen(entryName.c_str()));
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

// The state of one archive's walk; the central directory is read at most once, and only
// when the local headers alone cannot go on.
class ArchiveWalk {
  public:
    explicit ArchiveWalk(InputFile& archive) : file(archive), reader(archive) {}

    // Where the first local header lies, walking from start.
    std::uint64_t firstHeader(std::uint64_t start);
    // Handles the entry whose local header lies at position; where the next one lies, or
    // NO_HEADER when the walk ends.
    std::uint64_t entryAt(std::uint64_t position, const std::string& archive);

  private:
    const CentralDirectory* centralDirectory();
    bool hasLocalHeaderAt(std::uint64_t position);
    std::uint64_t nextAfterDescriptor(std::uint64_t position, LocalHeader& header);
    std::uint64_t nextAfterData(std::uint64_t extraStart, LocalHeader& header);

    InputFile& file;
    ArchiveReader reader;
    CentralDirectory directory;
    enum class DirectoryState { unread, loaded, missing } directoryState = DirectoryState::unread;
};

const CentralDirectory* ArchiveWalk::centralDirectory() {
    if (directoryState == DirectoryState::unread) {
        directoryState =
            directory.load(reader, file.size()) ? DirectoryState::loaded : DirectoryState::missing;
    }
    return directoryState == DirectoryState::loaded ? &directory : nullptr;
}

bool ArchiveWalk::hasLocalHeaderAt(std::uint64_t position) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, 4, got);
    return got == 4 && std::memcmp(bytes, LOCAL_HEADER_SIGNATURE, 4) == 0;
}

std::uint64_t ArchiveWalk::firstHeader(std::uint64_t start) {
    if (hasLocalHeaderAt(start)) {
        return start;
    }
    // A one-part archive written for spanning may begin with a marker before its first
    // header.
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(start, 4, got);
    if (start == 0 && got == 4 &&
        (std::memcmp(bytes, "PK\x07\x08", 4) == 0 || std::memcmp(bytes, "PK00", 4) == 0) &&
        hasLocalHeaderAt(4)) {
        return 4;
    }
    // Anything else in front (a self-extractor of another layout, a script line): the
    // central directory says where the members begin.
    const CentralDirectory* found = centralDirectory();
    const DirectoryEntry* first = found ? found->firstEntry() : nullptr;
    return first != nullptr && hasLocalHeaderAt(first->localHeader) ? first->localHeader
                                                                    : NO_HEADER;
}

// Sizes that follow the data are only known to the central directory; without it the walk
// cannot find the next header and ends after this entry.
std::uint64_t ArchiveWalk::nextAfterDescriptor(std::uint64_t position, LocalHeader& header) {
    const CentralDirectory* found = centralDirectory();
    const DirectoryEntry* entry = found ? found->entryAt(position) : nullptr;
    if (entry == nullptr) {
        return NO_HEADER;
    }
    header.compressedSize = entry->compressedSize;
    header.uncompressedSize = entry->uncompressedSize;
    const std::uint64_t next = found->headerAfter(*entry);
    return next > position ? next : NO_HEADER;
}

std::uint64_t ArchiveWalk::nextAfterData(std::uint64_t extraStart, LocalHeader& header) {
    if (header.compressedSize == NO_SIZE_32 || header.uncompressedSize == NO_SIZE_32) {
        std::size_t got = 0;
        const unsigned char* extra = reader.bytesAt(extraStart, header.extraLength, got);
        applyLocalZip64(extra, got, header);
    }
    const std::uint64_t skip = header.extraLength + header.compressedSize;
    return skip < NO_HEADER - extraStart ? extraStart + skip : NO_HEADER;
}

std::uint64_t ArchiveWalk::entryAt(std::uint64_t position, const std::string& archive) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, LOCAL_HEADER_SIZE, got);
    // A header cut short by the end of the file ends the walk like any other bytes that
    // are no header: the central directory, a data descriptor, garbage.
    if (got < LOCAL_HEADER_SIZE || std::memcmp(bytes, LOCAL_HEADER_SIGNATURE, 4) != 0) {
        return NO_HEADER;
    }
    LocalHeader header = decodeLocalHeader(bytes);
    const std::uint64_t nameStart = position + LOCAL_HEADER_SIZE;
    const unsigned char* nameBytes = reader.bytesAt(nameStart, header.nameLength, got);
    if (got < header.nameLength) {
        return NO_HEADER;
    }
    takeEntryName(nameBytes, header.nameLength);
    const std::uint64_t next = (header.flags & FLAG_DATA_DESCRIPTOR)
                                   ? nextAfterDescriptor(position, header)
                                   : nextAfterData(nameStart + header.nameLength, header);
    return handEntryOn(header, archive) ? NO_HEADER : next;
}

}  // namespace

void applyLocalZip64(const unsigned char* extra, std::size_t length, LocalHeader& header) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = readLe16(extra + at);
        const std::size_t size = std::min<std::size_t>(readLe16(extra + at + 2), length - at - 4);
        const unsigned char* data = extra + at + 4;
        if (id == ZIP64_EXTRA_ID) {
            if (size >= 16) {
                header.uncompressedSize = readLe64(data);
                header.compressedSize = readLe64(data + 8);
            } else if (size >= 8) {
                // Lenient: a block with one value holds the first field that overflowed.
                std::uint64_t& field = header.uncompressedSize == NO_SIZE_32
                                           ? header.uncompressedSize
                                           : header.compressedSize;
                field = readLe64(data);
            }
            return;
        }
        at += 4 + size;
    }
}

void scanArchive(InputFile& archive, const std::string& name) {
    ArchiveWalk walk(archive);
    std::uint64_t position = walk.firstHeader(startOffsetOf(name));
    while (position != NO_HEADER) {
        position = walk.entryAt(position, name);
    }
}

}  // namespace talmo
