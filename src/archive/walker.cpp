#include "archive/walker.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
    return {true, position, WalkEnd::noMoreHeaders};
}

NextHeader walkEnds(WalkEnd end) {
    return {false, 0, end};
}

// The state of one archive's walk; the central directory is read at most once, and only
// when the local headers alone cannot go on.
class ArchiveWalk {
  public:
    explicit ArchiveWalk(ByteSource& source) : reader(source) {}

    // Where the first local header lies, walking from start.
    NextHeader firstHeader(std::uint64_t start);
    // Hands the entry whose local header lies at position to sink; where the next one lies.
    NextHeader entryAt(std::uint64_t position, EntrySink& sink);

  private:
    const CentralDirectory* centralDirectory();
    bool hasLocalHeaderAt(std::uint64_t position);
    WalkEnd endWithoutHeaderAt(std::uint64_t position, std::size_t got,
                               const unsigned char* bytes) const;
    NextHeader nextAfterDescriptor(std::uint64_t position, LocalHeader& header);
    NextHeader nextAfterData(std::uint64_t extraStart, LocalHeader& header);
    void followFarStep(std::uint64_t next);
    void prefetchFrom(std::uint64_t position);

    ArchiveReader reader;
    CentralDirectory directory;
    enum class DirectoryState { unread, loaded, missing } directoryState = DirectoryState::unread;
    int farSteps = 0;             // far steps in a row so far
    bool sparse = false;          // headers are asked for ahead of the walk
    std::uint64_t askedUpTo = 0;  // the headers in front of this position were asked for
};

const CentralDirectory* ArchiveWalk::centralDirectory() {
    if (directoryState == DirectoryState::unread) {
        directoryState = directory.load(reader) ? DirectoryState::loaded : DirectoryState::missing;
    }
    return directoryState == DirectoryState::loaded ? &directory : nullptr;
}

bool ArchiveWalk::hasLocalHeaderAt(std::uint64_t position) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, 4, got);
    return got == 4 && hasSignature(bytes, 3, 4);
}

NextHeader ArchiveWalk::firstHeader(std::uint64_t start) {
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
    if (found != nullptr && found->firstEntry() == nullptr) {
        return walkEnds(WalkEnd::noMoreHeaders);
    }
    const DirectoryEntry* first = found ? found->firstEntry() : nullptr;
    return first != nullptr && hasLocalHeaderAt(first->localHeader)
               ? headerAt(first->localHeader)
               : walkEnds(WalkEnd::noFirstHeader);
}

// The name up to its first NUL: what is matched and listed. All stored bytes are still
// stepped over by the caller.
std::string_view nameIn(std::string_view stored) {
    const char* start = stored.data();
    const void* nul = std::memchr(start, 0, stored.size());
    return {start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start)
                                  : stored.size()};
}

// Sizes that follow the data are only known to the central directory; without it the walk
// cannot find the next header and ends after this entry.
NextHeader ArchiveWalk::nextAfterDescriptor(std::uint64_t position, LocalHeader& header) {
    const CentralDirectory* found = centralDirectory();
    const DirectoryEntry* entry = found ? found->entryAt(position) : nullptr;
    if (entry == nullptr) {
        return walkEnds(WalkEnd::descriptorUnknown);
    }
    header.compressedSize = entry->compressedSize;
    header.uncompressedSize = entry->uncompressedSize;
    const std::uint64_t next = found->headerAfter(*entry);
    return next > position ? headerAt(next) : walkEnds(WalkEnd::directoryLeadsBack);
}

NextHeader ArchiveWalk::nextAfterData(std::uint64_t extraStart, LocalHeader& header) {
    if (header.compressedSize == ZIP64_MARK_32 || header.uncompressedSize == ZIP64_MARK_32) {
        std::size_t got = 0;
        const unsigned char* extra = reader.bytesAt(extraStart, header.extraLength, got);
        applyLocalZip64(extra, got, header);
    }
    // No real header can lie at the last byte of a 2^64 source: that position stands for
    // a skip that goes too far.
    const std::uint64_t dataStart = extraStart + header.extraLength;
    if (header.compressedSize >= std::numeric_limits<std::uint64_t>::max() - dataStart) {
        return walkEnds(WalkEnd::skipPastTwoTo64);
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

// Bytes that are no whole local header end the walk: the central directory, a data
// descriptor, garbage, or a header cut short by the end of the source.
WalkEnd ArchiveWalk::endWithoutHeaderAt(std::uint64_t position, std::size_t got,
                                        const unsigned char* bytes) const {
    if (position > reader.size()) {
        return WalkEnd::dataCutShort;
    }
    return got >= 4 && hasSignature(bytes, 3, 4) ? WalkEnd::headerCutShort : WalkEnd::noMoreHeaders;
}

NextHeader ArchiveWalk::entryAt(std::uint64_t position, EntrySink& sink) {
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(position, LOCAL_HEADER_SIZE, got);
    if (got < LOCAL_HEADER_SIZE || !hasSignature(bytes, 3, 4)) {
        return walkEnds(endWithoutHeaderAt(position, got, bytes));
    }
    LocalHeader header = decodeLocalHeader(bytes);
    const std::uint64_t nameStart = position + LOCAL_HEADER_SIZE;
    const std::uint64_t extraStart = nameStart + header.nameLength;
    // The next header is found first: that may read the extra field or the central directory
    // and so move the reader's window, and the name is handed on from the window it lies in.
    const NextHeader next = (header.flags & FLAG_DATA_DESCRIPTOR)
                                ? nextAfterDescriptor(position, header)
                                : nextAfterData(extraStart, header);
    if (next.known && next.position - position >= FAR_STEP) {
        followFarStep(next.position);
    } else {
        farSteps = 0;
    }
    const unsigned char* nameBytes = reader.bytesAt(nameStart, header.nameLength, got);
    if (got < header.nameLength) {
        return walkEnds(WalkEnd::headerCutShort);
    }
    // The entry is handed on even when the walk cannot go on behind it.
    const Entry entry{header, nameIn({reinterpret_cast<const char*>(nameBytes), header.nameLength}),
                      position, extraStart + header.extraLength};
    return sink.takeEntry(entry) ? next : walkEnds(WalkEnd::stoppedBySink);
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
    return {next.end, position};
}

WalkOutcome walkCentralDirectory(ByteSource& source, EntrySink& sink) {
    ArchiveReader reader(source);
    DirectoryExtent extent;
    if (!findDirectory(reader, extent)) {
        return {WalkEnd::noCentralDirectory, 0};
    }
    DirectoryRecords records(reader, extent);
    DirectoryRecord record;
    std::string_view storedName;
    while (records.next(record, storedName)) {
        // Strict: a record that does not fit the directory may hold bytes of what follows it.
        if (storedName.size() < record.header.nameLength || records.runsPastTheEnd()) {
            return {WalkEnd::recordCutShort, records.position()};
        }
        const Entry entry{record.header, nameIn(storedName), record.localHeader, 0};
        if (!sink.takeEntry(entry)) {
            return {WalkEnd::stoppedBySink, records.position()};
        }
    }
    switch (records.end()) {
        case RecordsEnd::allRead:
            return {WalkEnd::noMoreHeaders, records.position()};
        case RecordsEnd::cutShort:
            return {WalkEnd::recordCutShort, records.position()};
        case RecordsEnd::notARecord:
            break;
    }
    return {WalkEnd::notARecord, records.position()};
}

}  // namespace talmo
