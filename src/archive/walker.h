// Walks the local file headers of an archive and hands each entry to a sink the caller gives.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/byte_source.h"
#include "archive/zip_records.h"

namespace talmo {

// One entry as the walk finds it; sizes taken from the Zip64 block or the central directory
// where the local header does not hold them.
struct Entry {
    const LocalHeader& header;
    std::string_view name;         // up to its first NUL; the source's own bytes, valid during
                                   // the call while nothing else is read from the source
    std::uint64_t headerPosition;  // where the local header lies in the source
    std::uint64_t dataPosition;    // where the member's data begins; 0 in a walk of the
                                   // central directory, which reads no local header
};

// Takes the entries of a walk in the order of the archive.
class EntrySink {
  public:
    virtual ~EntrySink() = default;
    // Whether the walk goes on after this entry.
    virtual bool takeEntry(const Entry& entry) = 0;
};

// Why a walk ended.
enum class WalkEnd {
    noMoreHeaders,       // every member walked: what follows is no local header, or nothing
    stoppedBySink,       // the sink asked to stop after an entry
    headerCutShort,      // a local header or its name runs past the end of the source
    dataCutShort,        // a member's data runs past the end of the source
    skipPastTwoTo64,     // the skip over a member's data would pass 2^64
    descriptorUnknown,   // a member's sizes follow its data and the central directory has no
                         // record of it
    directoryLeadsBack,  // the central directory puts the next header at or before this one
    noFirstHeader,       // no local header where the walk starts nor where the directory says
    // Ends of a walk of the central directory alone:
    noCentralDirectory,  // the source has no end record
    recordCutShort,      // a directory record or its name runs past the end of the source or
                         // of the directory
    notARecord,          // bytes that are no directory record stand where one should be
};

// How a walk ended and where: the position the walk was looking at, the local header of the
// entry it ended on, or the start for noFirstHeader; in a walk of the central directory, the
// record it ended at, or 0.
struct WalkOutcome {
    WalkEnd end;
    std::uint64_t position;
};

// Walks the archive in source from its first local header, at startOffset or else where the
// central directory puts it, handing each entry to sink until the headers end.
WalkOutcome walkArchive(ByteSource& source, std::uint64_t startOffset, EntrySink& sink);

// Walks the records of the central directory of the archive in source instead, in the order
// they stand, and hands an entry for each to sink with the name, sizes, date and time that
// the record holds. No local header is read: one that disagrees with its record is not seen.
WalkOutcome walkCentralDirectory(ByteSource& source, EntrySink& sink);

}  // namespace talmo
