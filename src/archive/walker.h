// Walks the local file headers of an archive and hands each entry to a sink the caller gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/byte_source.h"
#include "archive/zip_records.h"

namespace talmo {

// One entry as the walk finds it; sizes taken from the Zip64 block or the central directory
// where the local header does not hold them.
struct Entry {
    const LocalHeader& header;
    std::string_view name;         // up to its first NUL; the source's own bytes, valid for
                                   // the whole call
    std::uint64_t headerPosition;  // where the local header lies in the source
    std::uint64_t dataPosition;    // where the member's data begins; 0 in a walk of the
                                   // central directory, which reads no local header
    // In a walk of the central directory: the record's local header and data overlap those of
    // a record handed on before it, as in an overlapping-members zip bomb.
    bool overlapsAnEarlierRecord = false;
};

// Takes the entries of a walk in the order of the archive. A sink that reads the walk's source
// (an inner archive) reads a range of it, so the walk's window stays valid.
class EntrySink {
  public:
    virtual ~EntrySink() = default;
    // Whether the walk goes on after this entry.
    virtual bool takeEntry(const Entry& entry) = 0;
};

// Why a walk ended.
enum class WalkEnd {
    complete,       // the members end where the archive's end begins, and its end record is there
    stoppedBySink,  // the sink asked to stop after an entry
    truncated,      // the source ends inside a member, where the next member or the central
                    // directory should begin, or before the end record; in a walk of the
                    // central directory, inside a record or its name
    damaged,        // bytes that are no local header, or a skip past 2^64, and no header that
                    // the central directory knows lies beyond them; in a walk of the central
                    // directory, bytes that are no record where one should be
    cannotGoOn,     // a member's sizes follow its data and no central directory record gives
                    // them
    notAZip,        // no local header where the walk starts, nor where an end record leads
    noCentralDirectory,  // a walk of the central directory: the source has no end record
};

// How a walk ended and where: the position the walk was looking at, the local header of the
// entry it ended on, or the start for notAZip; in a walk of the central directory, the record
// it ended at, or 0.
struct WalkOutcome {
    WalkEnd end;
    std::uint64_t position;
    // Damage was met: bytes that are no local header, or a skip past 2^64. The walk goes on
    // at the next local header that the central directory knows beyond it, where there is one.
    bool damaged = false;
    // The entry the walk could not go on after (cannotGoOn), up to its first NUL.
    std::string lastEntry;
    // In a walk of the central directory: records whose members overlap were met.
    bool overlapping = false;
};

// Walks the archive in source from its first local header, at startOffset or else where the
// central directory puts it, handing each entry to sink until the headers end.
WalkOutcome walkArchive(ByteSource& source, std::uint64_t startOffset, EntrySink& sink);

// Walks the records of the central directory of the archive in source instead, in the order
// they stand, and hands an entry for each to sink with the name, sizes, date and time that
// the record holds. No local header is read: one that disagrees with its record is not seen.
// Fewer records than the end record states is damage.
WalkOutcome walkCentralDirectory(ByteSource& source, EntrySink& sink);

// Where the data of the member whose local header lies at headerPosition begins, read from
// that header, for an entry of a walk of the central directory; 0 when no local header lies
// there.
std::uint64_t memberDataPosition(ByteSource& source, std::uint64_t headerPosition);

}  // namespace talmo
