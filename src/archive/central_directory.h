// The central directory's view of an archive, read only when the local headers alone do not
// tell where the next header lies: an entry whose sizes follow its data, or an archive whose
// first local header is not where the walk starts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive/reader.h"

namespace talmo {

// One member as the central directory records it; offsets are positions in the file, any
// prefix in front of the archive allowed for.
struct DirectoryEntry {
    std::uint64_t localHeader = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

class CentralDirectory {
  public:
    // Reads the end record (and its Zip64 form) and every directory record of the reader's
    // source; 0 when it has no end record or its directory cannot be read.
    int load(ArchiveReader& reader);
    // The entry whose local header lies at position, or null.
    const DirectoryEntry* entryAt(std::uint64_t position) const;
    // Where the local header after entry's lies: the next entry's, or the directory itself.
    // entry is one that entryAt or firstEntry gave.
    std::uint64_t headerAfter(const DirectoryEntry& entry) const;
    // Where the first local header lies, or null when the directory is empty.
    const DirectoryEntry* firstEntry() const;
    // The entries whose local headers lie at position or behind it, in file order.
    std::span<const DirectoryEntry> entriesFrom(std::uint64_t position) const;

  private:
    std::vector<DirectoryEntry> entries;  // sorted by localHeader
    std::uint64_t directoryStart = 0;
    // The entry headerAfter answered last: a walk asks for it next, so it is tried first.
    mutable std::size_t expected = 0;
};

}  // namespace talmo
