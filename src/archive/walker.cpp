#include "archive/walker.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "archive/central_directory.h"
#include "archive/reader.h"

namespace talmo {

namespace {

// A step over this much member data or more takes a read of its own for the next header.
constexpr std::uint64_t FAR_STEP = 64 * 1024;
// So many far steps in a row make the archive sparse: on slow storage each of its headers
// would wait for a read of its own, so they are asked for ahead of the walk, found through
// the central directory.
constexpr int SPARSE_RUN = 8;
// How many headers are asked for ahead; the next batch goes out when half of them are walked.
constexpr std::size_t PREFETCH_AHEAD = 256;

// Where the next local header lies, or why the walk cannot go on.
struct NextHeader {
    bool known;
    std::uint64_t position;
    WalkEnd end;
};

NextHeader headerAt(std::uint64_t position) {
    return {true, position, WalkEnd::complete};
}

NextHeader walkEnds(WalkEnd end) {
    return {false, 0, end};
}

// The signatures of the records that may follow the last member: a central directory record,
// a digital signature, a Zip64 end record or its locator, and the end record.
bool beginsTheArchiveEnd(const unsigned char* bytes) {
    return hasSignature(bytes, 1, 2) || hasSignature(bytes, 5, 5) || hasSignature(bytes, 6, 6) ||
           hasSignature(bytes, 6, 7) || hasSignature(bytes, 5, 6);
}

// The state of one archive's walk. The end record is looked for at most once, when the walk
// needs to know whether the archive's end is there; the directory records are read at most
// once, and only when the local headers alone cannot go on.
class ArchiveWalk {
  public:
    explicit ArchiveWalk(ByteSource& source)
        : reader(source), aheadFromStart(source.headersAheadFromStart()) {}

    // Where the first local header lies, walking from start.
    NextHeader firstHeader(std::uint64_t start);
    // Hands the entry whose local header lies at position to sink; where the next one lies.
    NextHeader entryAt(std::uint64_t position, EntrySink& sink);
    // Whether damage was stepped over.
    bool steppedOverDamage() const { return damageSeen; }
    // The name of the entry the walk could not go on after.
    const std::string& lastName() const { return cannotGoOnAfter; }

  private:
    const CentralDirectory* centralDirectory();
    const DirectoryLocation* directoryLocation();
    bool hasLocalHeaderAt(std::uint64_t position);
    NextHeader endWithoutHeaderAt(std::uint64_t position, std::size_t got,
                                  const unsigned char* bytes);
    NextHeader resumeBeyond(std::uint64_t position);
    NextHeader nextAfterDescriptor(std::uint64_t position, LocalHeader& header);
    NextHeader nextAfterData(std::uint64_t position, std::uint64_t extraStart, LocalHeader& header);
    void followFarStep(std::uint64_t next);
    void prefetchFrom(std::uint64_t position);
    void prefetchExtentsFrom(std::span<const DirectoryEntry> unasked, std::size_t askedAhead);
    void askAheadFrom(std::uint64_t start);

    ArchiveReader reader;
    const std::size_t aheadFromStart;  // headers asked for ahead from the start, or 0
    CentralDirectory directory;
    enum class Lookup { unread, found, missing };
    Lookup directoryState = Lookup::unread;
    DirectoryLocation location;
    Lookup locationState = Lookup::unread;
    bool damageSeen = false;
    std::string cannotGoOnAfter;
    int farSteps = 0;             // far steps in a row so far
    bool sparse = false;          // headers are asked for ahead of the walk
    std::uint64_t askedUpTo = 0;  // the headers in front of this position were asked for
};

const CentralDirectory* ArchiveWalk::centralDirectory() {
    if (directoryState == Lookup::unread) {
        directoryState = directory.load(reader) ? Lookup::found : Lookup::missing;
    }
    return directoryState == Lookup::found ? &directory : nullptr;
}

const DirectoryLocation* ArchiveWalk::directoryLocation() {
    if (locationState == Lookup::unread) {
        locationState = locateDirectory(reader, location) ? Lookup::found : Lookup::missing;
    }
    return locationState == Lookup::found ? &location : nullptr;
}

bool ArchiveWalk::hasLocalHeaderAt(std::uint64_t position) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, 4, got);
    return got == 4 && hasSignature(bytes, 3, 4);
}

// A source behind round trips has its headers asked for from the start, where the central
// directory places them: the walk then finds each one ready, and the chain of headers (each
// header's position plus its lengths landing on the next) still decides what is listed, so a
// member the directory does not know is read where the chain lands.
void ArchiveWalk::askAheadFrom(std::uint64_t start) {
    if (aheadFromStart > 0 && centralDirectory() != nullptr) {
        sparse = true;
        prefetchFrom(start);
    }
}

NextHeader ArchiveWalk::firstHeader(std::uint64_t start) {
    askAheadFrom(start);
    if (hasLocalHeaderAt(start)) {
        return headerAt(start);
    }
    // A one-part archive written for spanning may begin with a marker before its first
    // header.
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(start, 4, got);
    if (start == 0 && got == 4 && (hasSignature(bytes, 7, 8) || hasSignature(bytes, '0', '0')) &&
        hasLocalHeaderAt(4)) {
        return headerAt(4);
    }
    // Anything else in front (a self-extractor of another layout, a script line): the
    // central directory says where the members begin.
    const CentralDirectory* found = centralDirectory();
    if (found == nullptr) {
        return walkEnds(WalkEnd::notAZip);
    }
    if (found->firstEntry() == nullptr) {
        // Strict: an end record that states members but leads to none is a chance match in
        // some other kind of file, not an empty archive.
        return walkEnds(found->statedCount() == 0 ? WalkEnd::complete : WalkEnd::notAZip);
    }
    if (hasLocalHeaderAt(found->firstEntry()->localHeader)) {
        return headerAt(found->firstEntry()->localHeader);
    }
    return resumeBeyond(found->firstEntry()->localHeader);
}

// The name up to its first NUL: what is matched and listed. All stored bytes are still
// stepped over by the caller.
std::string_view nameIn(std::string_view stored) {
    const char* start = stored.data();
    const void* nul = std::memchr(start, 0, stored.size());
    return {start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start)
                                  : stored.size()};
}

// After damage the walk goes on at the next local header that the central directory knows
// beyond it, so that members behind junk are still listed.
NextHeader ArchiveWalk::resumeBeyond(std::uint64_t position) {
    damageSeen = true;
    const CentralDirectory* found = centralDirectory();
    if (found == nullptr) {
        return walkEnds(WalkEnd::damaged);
    }
    for (const DirectoryEntry* entry = found->firstEntryAfter(position); entry != nullptr;
         entry = found->firstEntryAfter(entry->localHeader)) {
        if (hasLocalHeaderAt(entry->localHeader)) {
            return headerAt(entry->localHeader);
        }
    }
    return walkEnds(WalkEnd::complete);
}

// Sizes and a CRC-32 that follow the data are only known to the central directory.
NextHeader ArchiveWalk::nextAfterDescriptor(std::uint64_t position, LocalHeader& header) {
    const CentralDirectory* found = centralDirectory();
    const DirectoryEntry* entry = found ? found->entryAt(position) : nullptr;
    if (entry == nullptr) {
        // A directory that does not list the member is damaged; what it does list beyond the
        // member is still walked.
        const bool later = found != nullptr && found->firstEntryAfter(position) != nullptr;
        return later ? resumeBeyond(position) : walkEnds(WalkEnd::cannotGoOn);
    }
    header.compressedSize = entry->compressedSize;
    header.uncompressedSize = entry->uncompressedSize;
    header.crc = entry->crc;
    const std::uint64_t next = found->headerAfter(*entry);
    return next > position ? headerAt(next) : resumeBeyond(position);
}

NextHeader ArchiveWalk::nextAfterData(std::uint64_t position, std::uint64_t extraStart,
                                      LocalHeader& header) {
    if (header.compressedSize == ZIP64_MARK_32 || header.uncompressedSize == ZIP64_MARK_32) {
        std::size_t got = 0;
        const unsigned char* extra = reader.bytesAt(extraStart, header.extraLength, got);
        applyLocalZip64(extra, got, header);
    }
    // A skip that would pass 2^64 (and so wrap back into the archive, onto whatever bytes a
    // hostile writer planted there) is damage.
    const std::uint64_t dataStart = extraStart + header.extraLength;
    if (header.compressedSize >= std::numeric_limits<std::uint64_t>::max() - dataStart) {
        return resumeBeyond(position);
    }
    return headerAt(dataStart + header.compressedSize);
}

// Counts a far step to the header at next; once the archive is sparse, keeps the headers
// ahead of the walk asked for. What is listed still comes from the local headers: the
// directory only says where to read ahead.
void ArchiveWalk::followFarStep(std::uint64_t next) {
    if (!sparse) {
        if (++farSteps < SPARSE_RUN || centralDirectory() == nullptr) {
            return;
        }
        sparse = true;
    }
    prefetchFrom(next);
}

// Asks for the next batch of headers once fewer than half a batch of those asked for lie
// ahead of position.
void ArchiveWalk::prefetchFrom(std::uint64_t position) {
    const std::span<const DirectoryEntry> ahead = directory.entriesFrom(position);
    const std::span<const DirectoryEntry> unasked =
        askedUpTo > position ? directory.entriesFrom(askedUpTo) : ahead;
    const std::size_t askedAhead = ahead.size() - unasked.size();
    if (aheadFromStart > 0) {
        prefetchExtentsFrom(unasked, askedAhead);
        return;
    }
    if (askedAhead >= PREFETCH_AHEAD / 2 || unasked.empty()) {
        return;
    }
    std::uint64_t offsets[PREFETCH_AHEAD];
    const std::size_t count = std::min(PREFETCH_AHEAD - askedAhead, unasked.size());
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = unasked[i].localHeader;
    }
    reader.prefetch({offsets, count}, LOCAL_HEADER_SIZE);
    askedUpTo = offsets[count - 1] + 1;
}

// For a source that asks ahead from the start: the headers and names of the next batch, as
// the directory records their lengths, once fewer than half a batch lie ahead.
void ArchiveWalk::prefetchExtentsFrom(std::span<const DirectoryEntry> unasked,
                                      std::size_t askedAhead) {
    if (askedAhead >= aheadFromStart / 2 || unasked.empty()) {
        return;
    }
    const std::size_t count = std::min(aheadFromStart - askedAhead, unasked.size());
    std::vector<ByteExtent> extents(count);
    for (std::size_t i = 0; i < count; ++i) {
        extents[i] = {unasked[i].localHeader, LOCAL_HEADER_SIZE + unasked[i].nameLength};
    }
    reader.prefetchExtents(extents);
    askedUpTo = extents.back().offset + 1;
}

// Bytes that are no whole local header: the archive's proper end only where its end record is
// there too; else the source was cut, or the bytes are damage.
NextHeader ArchiveWalk::endWithoutHeaderAt(std::uint64_t position, std::size_t got,
                                           const unsigned char* bytes) {
    const bool cutHeader = got >= 4 && hasSignature(bytes, 3, 4);
    if (position >= reader.size() || cutHeader) {
        return walkEnds(WalkEnd::truncated);
    }
    const bool endRecord = got >= 4 && beginsTheArchiveEnd(bytes);
    const bool directoryRecord = got >= 4 && hasSignature(bytes, 1, 2);
    // Looking for the end record may read another window: the bytes are not looked at again.
    const DirectoryLocation* end = directoryLocation();
    if (end == nullptr) {
        // Without an end record, the start of a directory record or a signature cut short by
        // the end of the source is an archive cut inside its end.
        return endRecord || got < 4 ? walkEnds(WalkEnd::truncated) : resumeBeyond(position);
    }
    if (position == end->start) {
        // Where the end record puts the directory, its first record must be there: zeros or
        // anything else leave an archive that no extractor can use.
        const bool directoryThere = end->count == 0 || directoryRecord;
        return walkEnds(directoryThere ? WalkEnd::complete : WalkEnd::damaged);
    }
    if (endRecord) {
        return walkEnds(WalkEnd::complete);
    }
    return resumeBeyond(position);
}

NextHeader ArchiveWalk::entryAt(std::uint64_t position, EntrySink& sink) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, LOCAL_HEADER_SIZE, got);
    if (got < LOCAL_HEADER_SIZE || !hasSignature(bytes, 3, 4)) {
        return endWithoutHeaderAt(position, got, bytes);
    }
    LocalHeader header = decodeLocalHeader(bytes);
    const std::uint64_t nameStart = position + LOCAL_HEADER_SIZE;
    if (reader.size() - nameStart < header.nameLength) {
        return walkEnds(WalkEnd::truncated);
    }
    const std::uint64_t extraStart = nameStart + header.nameLength;
    const NextHeader next = (header.flags & FLAG_DATA_DESCRIPTOR)
                                ? nextAfterDescriptor(position, header)
                                : nextAfterData(position, extraStart, header);
    if (next.known && next.position - position >= FAR_STEP) {
        followFarStep(next.position);
    } else {
        farSteps = 0;
        // Asked ahead from the start: the next batch goes out whatever the steps are.
        if (aheadFromStart > 0 && sparse && next.known) {
            prefetchFrom(next.position);
        }
    }
    // The name is read last: finding the next header may have read the extra field, the end
    // of the archive or the central directory into another window.
    const unsigned char* nameBytes = reader.bytesAt(nameStart, header.nameLength, got);
    const std::string_view name = nameIn({reinterpret_cast<const char*>(nameBytes), got});
    if (!next.known && next.end == WalkEnd::cannotGoOn) {
        cannotGoOnAfter = name;
    }
    // The entry is handed on even when the walk cannot go on behind it.
    const Entry entry{header, name, position, extraStart + header.extraLength};
    const bool goOn = sink.takeEntry(entry);
    return goOn ? next : walkEnds(WalkEnd::stoppedBySink);
}

}  // namespace

WalkOutcome walkArchive(ByteSource& source, std::uint64_t startOffset, EntrySink& sink) {
    ArchiveWalk walk(source);
    NextHeader next = walk.firstHeader(startOffset);
    std::uint64_t position = startOffset;
    while (next.known) {
        position = next.position;
        next = walk.entryAt(position, sink);
    }
    WalkOutcome outcome{next.end, position, walk.steppedOverDamage(), {}};
    if (next.end == WalkEnd::cannotGoOn) {
        outcome.lastEntry = walk.lastName();
    }
    return outcome;
}

// The parts of the archive that the records handed on so far claim, none overlapping
// another: from each local header to the end of its data at the least (a name and an extra
// field only make it longer). A record whose part overlaps one of them is not added, so that
// the parts kept stay apart and each check looks at two neighbours alone.
class ClaimedParts {
  public:
    // Whether the record's part overlaps a part claimed before; if not, it is claimed.
    bool overlapsOrClaims(const DirectoryRecord& record) {
        const std::uint64_t start = record.localHeader;
        const std::uint64_t least = LOCAL_HEADER_SIZE + record.header.compressedSize;
        const std::uint64_t end =
            least <= UINT64_MAX - start ? start + least : std::numeric_limits<std::uint64_t>::max();
        const auto after = parts.lower_bound(start);
        if (after != parts.end() && after->first < end) {
            return true;
        }
        if (after != parts.begin() && std::prev(after)->second > start) {
            return true;
        }
        parts.emplace_hint(after, start, end);
        return false;
    }

  private:
    std::map<std::uint64_t, std::uint64_t> parts;  // start to end
};

// How a walk of the central directory ended: it steps over no damage and always goes on.
WalkOutcome directoryWalkEnds(WalkEnd end, std::uint64_t position, bool overlapping) {
    return {end, position, false, {}, overlapping};
}

WalkOutcome walkCentralDirectory(ByteSource& source, EntrySink& sink) {
    ArchiveReader reader(source);
    DirectoryLocation location;
    if (!locateDirectory(reader, location)) {
        return directoryWalkEnds(WalkEnd::noCentralDirectory, 0, false);
    }
    DirectoryRecords records(reader, location);
    DirectoryRecord record;
    std::string_view storedName;
    ClaimedParts claimed;
    bool overlapping = false;
    std::uint64_t count = 0;
    while (records.next(record, storedName)) {
        // Strict: a record that does not fit the directory may hold bytes of what follows it.
        if (storedName.size() < record.header.nameLength || records.runsPastTheEnd()) {
            return directoryWalkEnds(WalkEnd::truncated, records.position(), overlapping);
        }
        ++count;
        const bool overlaps = claimed.overlapsOrClaims(record);
        overlapping = overlapping || overlaps;
        const Entry entry{record.header, nameIn(storedName), record.localHeader, 0, overlaps};
        if (!sink.takeEntry(entry)) {
            return directoryWalkEnds(WalkEnd::stoppedBySink, records.position(), overlapping);
        }
    }
    switch (records.end()) {
        case RecordsEnd::allRead:
            // The stated count is only a claim, but a directory that holds fewer records has
            // lost some.
            return directoryWalkEnds(count < location.count ? WalkEnd::damaged : WalkEnd::complete,
                                     records.position(), overlapping);
        case RecordsEnd::cutShort:
            return directoryWalkEnds(WalkEnd::truncated, records.position(), overlapping);
        case RecordsEnd::notARecord:
            break;
    }
    return directoryWalkEnds(WalkEnd::damaged, records.position(), overlapping);
}

std::uint64_t memberDataPosition(ByteSource& source, std::uint64_t headerPosition) {
    // A range of its own: the window of the walk that asks stays where it is.
    const std::unique_ptr<ByteSource> header = source.range(headerPosition, LOCAL_HEADER_SIZE);
    ArchiveReader reader(*header);
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(0, LOCAL_HEADER_SIZE, got);
    if (got < LOCAL_HEADER_SIZE || !hasSignature(bytes, 3, 4)) {
        return 0;
    }
    const LocalHeader local = decodeLocalHeader(bytes);
    return headerPosition + LOCAL_HEADER_SIZE + local.nameLength + local.extraLength;
}

}  // namespace talmo
