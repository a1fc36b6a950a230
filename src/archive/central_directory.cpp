#include "archive/central_directory.h"

#include <algorithm>

#include "archive/zip_records.h"

namespace talmo {

namespace {

constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::size_t LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_END_RECORD_SIZE = 56;
// The records are read in pieces of this size: a directory of any size takes few reads.
constexpr std::size_t DIRECTORY_PIECE = 1024 * 1024;
// A source that reads ahead is asked for at most this much of the directory at once.
constexpr std::uint64_t DIRECTORY_AHEAD = 64 * 1024 * 1024;

// The end record nearest the end of the file whose comment fits in what follows it.
bool findEndRecord(ArchiveReader& reader, std::uint64_t fileSize, std::uint64_t& position) {
    if (fileSize < END_RECORD_SIZE) {
        return false;
    }
    const std::uint64_t tailStart =
        fileSize - std::min<std::uint64_t>(fileSize, END_RECORD_SIZE + MAX_COMMENT);
    std::size_t got = 0;
    const unsigned char* tail =
        reader.bytesAt(tailStart, static_cast<std::size_t>(fileSize - tailStart), got);
    for (std::size_t i = got < END_RECORD_SIZE ? 0 : got - END_RECORD_SIZE + 1; i-- > 0;) {
        if (hasSignature(tail + i, 5, 6) && i + END_RECORD_SIZE + readLe16(tail + i + 20) <= got) {
            position = tailStart + i;
            return true;
        }
    }
    return false;
}

// Reads the Zip64 end record through its locator, just in front of the end record. The
// locator's offset is tried first, then the place right in front of the locator, where the
// record lies when a prefix has moved the archive.
bool readZip64End(ArchiveReader& reader, std::uint64_t endRecord, DirectoryLocation& location) {
    if (endRecord < LOCATOR_SIZE + ZIP64_END_RECORD_SIZE) {
        return false;
    }
    std::size_t got = 0;
    const unsigned char* locator = reader.bytesAt(endRecord - LOCATOR_SIZE, LOCATOR_SIZE, got);
    if (got < LOCATOR_SIZE || !hasSignature(locator, 6, 7)) {
        return false;
    }
    const std::uint64_t candidates[] = {readLe64(locator + 8),
                                        endRecord - LOCATOR_SIZE - ZIP64_END_RECORD_SIZE};
    for (const std::uint64_t candidate : candidates) {
        const unsigned char* record = reader.bytesAt(candidate, ZIP64_END_RECORD_SIZE, got);
        if (got == ZIP64_END_RECORD_SIZE && hasSignature(record, 6, 6)) {
            location.endPosition = candidate;
            location.count = readLe64(record + 32);
            location.size = readLe64(record + 40);
            location.offset = readLe64(record + 48);
            return true;
        }
    }
    return false;
}

}  // namespace

bool locateDirectory(ArchiveReader& reader, DirectoryLocation& location) {
    std::uint64_t endRecord = 0;
    if (!findEndRecord(reader, reader.size(), endRecord)) {
        return false;
    }
    std::size_t got = 0;
    const unsigned char* end = reader.bytesAt(endRecord, END_RECORD_SIZE, got);
    location = {endRecord, readLe32(end + 12), readLe32(end + 16), readLe16(end + 10), 0};
    // A Zip64 end record counts even where the end record's fields need none of its values
    // (Info-ZIP writes one for a member read from a pipe): the directory ends where it begins.
    // Lenient: a writer streaming Zip64 entries may leave 0xFFFFFFFF in the end record without
    // writing a Zip64 end record; the 32-bit fields then stand, and the directory is found
    // in front of the end record.
    readZip64End(reader, endRecord, location);
    // Where the offset field cannot be right (0xFFFFFFFF with no Zip64 end record), the
    // directory is still found in front of the end record.
    location.start = location.size <= location.endPosition ? location.endPosition - location.size
                                                           : location.offset;
    return true;
}

DirectoryRecords::DirectoryRecords(ArchiveReader& source, const DirectoryLocation& location)
    : reader(source), at(location.start) {
    directoryEnd =
        location.size <= UINT64_MAX - location.start ? location.start + location.size : UINT64_MAX;
    // Readers allow for bytes in front of the archive (a self-extractor, a script): the
    // directory ends where the end record begins, whatever its offset field says.
    const std::uint64_t statedEnd = location.offset + location.size;
    prefix = location.endPosition >= statedEnd && statedEnd >= location.offset
                 ? location.endPosition - statedEnd
                 : 0;
    // A source behind round trips then reads the directory in one request, not piece by piece.
    if (at < reader.size()) {
        const ByteExtent whole{at, static_cast<std::size_t>(std::min(
                                       {location.size, reader.size() - at, DIRECTORY_AHEAD}))};
        reader.prefetchExtents({&whole, 1});
    }
}

bool DirectoryRecords::stop(RecordsEnd why) {
    ending = why;
    recordStart = at;
    return false;
}

bool DirectoryRecords::next(DirectoryRecord& record, std::string_view& name) {
    // Counts and sizes are only claims: the records that are really there decide.
    if (overrun) {
        return stop(RecordsEnd::cutShort);
    }
    if (directoryEnd - at < DIRECTORY_RECORD_SIZE) {
        return stop(RecordsEnd::allRead);
    }
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAhead(at, DIRECTORY_RECORD_SIZE, DIRECTORY_PIECE, got);
    if (got < DIRECTORY_RECORD_SIZE) {
        return stop(RecordsEnd::cutShort);
    }
    if (!hasSignature(bytes, 1, 2)) {
        return stop(RecordsEnd::notARecord);
    }
    record = decodeDirectoryRecord(bytes);
    const std::uint64_t nameStart = at + DIRECTORY_RECORD_SIZE;
    if (record.needsZip64()) {
        const unsigned char* extra =
            reader.bytesAt(nameStart + record.header.nameLength, record.header.extraLength, got);
        applyDirectoryZip64(extra, got, record);
    }
    const unsigned char* nameBytes = reader.bytesAt(nameStart, record.header.nameLength, got);
    name = {reinterpret_cast<const char*>(nameBytes), got};
    record.localHeader =
        record.localHeader <= UINT64_MAX - prefix ? record.localHeader + prefix : UINT64_MAX;
    recordStart = at;
    if (directoryEnd - at < record.length()) {
        overrun = true;
    } else {
        at += record.length();
    }
    return true;
}

bool CentralDirectory::load(ArchiveReader& reader) {
    entries.clear();
    DirectoryLocation location;
    if (!locateDirectory(reader, location)) {
        return false;
    }
    stated = location.count;
    directoryStart = location.start;
    entries.reserve(
        static_cast<std::size_t>(std::min({location.count, location.size / DIRECTORY_RECORD_SIZE,
                                           reader.size() / DIRECTORY_RECORD_SIZE})));
    DirectoryRecords records(reader, location);
    DirectoryRecord record;
    std::string_view name;
    while (records.next(record, name)) {
        // No local header lies past 2^64 - 2.
        if (record.localHeader != UINT64_MAX) {
            entries.push_back({record.localHeader, record.header.compressedSize,
                               record.header.uncompressedSize, record.header.nameLength,
                               record.header.crc});
        }
    }
    // Writers put the records in the order of the members: checking is cheaper than sorting.
    const auto byPosition = [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return a.localHeader < b.localHeader;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), byPosition)) {
        std::sort(entries.begin(), entries.end(), byPosition);
    }
    expected = 0;
    return true;
}

const DirectoryEntry* CentralDirectory::entryAt(std::uint64_t position) const {
    if (expected < entries.size() && entries[expected].localHeader == position) {
        return &entries[expected];
    }
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), position,
        [](const DirectoryEntry& entry, std::uint64_t p) { return entry.localHeader < p; });
    return found != entries.end() && found->localHeader == position ? &*found : nullptr;
}

std::uint64_t CentralDirectory::headerAfter(const DirectoryEntry& entry) const {
    // Records that share a local header are passed over together; each header is visited once,
    // so these steps add up to one pass over the records.
    std::size_t later = static_cast<std::size_t>(&entry - entries.data()) + 1;
    while (later < entries.size() && entries[later].localHeader == entry.localHeader) {
        ++later;
    }
    expected = later;
    return later < entries.size() ? entries[later].localHeader : directoryStart;
}

const DirectoryEntry* CentralDirectory::firstEntry() const {
    return entries.empty() ? nullptr : &entries.front();
}

const DirectoryEntry* CentralDirectory::firstEntryAfter(std::uint64_t position) const {
    const auto found = std::upper_bound(
        entries.begin(), entries.end(), position,
        [](std::uint64_t p, const DirectoryEntry& entry) { return p < entry.localHeader; });
    return found != entries.end() ? &*found : nullptr;
}

std::span<const DirectoryEntry> CentralDirectory::entriesFrom(std::uint64_t position) const {
    const auto from = std::lower_bound(
        entries.begin(), entries.end(), position,
        [](const DirectoryEntry& entry, std::uint64_t p) { return entry.localHeader < p; });
    return {from, entries.end()};
}

}  // namespace talmo
