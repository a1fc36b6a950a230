// The central directory's view of an archive, read only when the local headers alone do not
// tell where the next header lies: an entry whose sizes follow its data, or an archive whose
// first local header is not where the walk starts; and its records read one by one, for the
// listing of the directory alone.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archive/reader.h"
#include "archive/zip_records.h"

namespace talmo {

// One member as the central directory records it; offsets are positions in the file, any
// prefix in front of the archive allowed for.
struct DirectoryEntry {
    std::uint64_t localHeader = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;  // as the record states it; the local header's is likely the same
    std::uint32_t crc = 0;         // the one place of a CRC-32 that follows the data
};

// Where the central directory lies and how large it is, as the end records state it.
struct DirectoryLocation {
    std::uint64_t endPosition = 0;  // the first end record, Zip64 or not
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::uint64_t start = 0;  // where the directory begins in the source, any prefix allowed for
};

// Finds the end record in the last 64 KiB and 22 bytes of the source (one read of the tail)
// and, where there is one, its Zip64 form; false when the source has no end record.
bool locateDirectory(ArchiveReader& reader, DirectoryLocation& location);

// Why a reading of the directory's records ended.
enum class RecordsEnd {
    allRead,     // the records fill the directory up to its end
    cutShort,    // a record, or its name, runs past the end of the source or the directory
    notARecord,  // bytes that are no record stand where the next record should be
};

// Reads the records of a central directory one after the other, in the order they stand.
class DirectoryRecords {
  public:
    DirectoryRecords(ArchiveReader& source, const DirectoryLocation& location);

    // The next record, its Zip64 values applied and its offset counted in the source (2^64 - 1
    // when that passes 2^64), and as much of its name as the source holds, a view of the
    // reader's bytes valid until the next call; false when the records are over, with end()
    // telling why. A record that runs past the end of the directory is given, and ends the
    // records.
    bool next(DirectoryRecord& record, std::string_view& name);
    RecordsEnd end() const { return ending; }
    // Whether the record that next gave last runs past the end of the directory.
    bool runsPastTheEnd() const { return overrun; }
    // Where the record that next gave last lies in the source, or the position where the
    // records ended.
    std::uint64_t position() const { return recordStart; }

  private:
    bool stop(RecordsEnd why);

    ArchiveReader& reader;
    std::uint64_t at;
    std::uint64_t directoryEnd;
    // Bytes in front of the archive (a self-extractor, a script) that the offsets leave out.
    std::uint64_t prefix;
    std::uint64_t recordStart = 0;
    bool overrun = false;  // the record given last runs past the end of the directory
    RecordsEnd ending = RecordsEnd::allRead;
};

class CentralDirectory {
  public:
    // Reads the end record (and its Zip64 form) and every directory record of the reader's
    // source; false when it has no end record. Records that cannot be read end the list.
    bool load(ArchiveReader& reader);
    // The entry whose local header lies at position, or null.
    const DirectoryEntry* entryAt(std::uint64_t position) const;
    // Where the local header after entry's lies: the next entry's, or the directory itself.
    // entry is one that entryAt or firstEntry gave.
    std::uint64_t headerAfter(const DirectoryEntry& entry) const;
    // Where the first local header lies, or null when the directory is empty.
    const DirectoryEntry* firstEntry() const;
    // The first entry whose local header lies beyond position, or null.
    const DirectoryEntry* firstEntryAfter(std::uint64_t position) const;
    // The entries whose local headers lie at position or behind it, in file order.
    std::span<const DirectoryEntry> entriesFrom(std::uint64_t position) const;
    // How many members the end record states.
    std::uint64_t statedCount() const { return stated; }

  private:
    std::vector<DirectoryEntry> entries;  // sorted by localHeader
    std::uint64_t directoryStart = 0;
    std::uint64_t stated = 0;
    // The entry headerAfter answered last: a walk asks for it next, so it is tried first.
    mutable std::size_t expected = 0;
};

}  // namespace talmo
