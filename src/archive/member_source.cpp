#include "archive/member_source.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace talmo {

namespace {

// Deflated data that is copied is copied in pieces of this size, so that the window of a
// file source stays the size the walk gives it.
constexpr std::size_t COPY_PIECE = 128 * 1024;

// Writers store what does not deflate, at a cost of 5 bytes per block of up to 64 KiB, so
// deflated data larger than the limit by more than this share of it inflates past the limit.
constexpr std::uint64_t STORED_BLOCK_SHARE = 1024;

// The deflated bytes of a member: in place where one window of their range holds them all,
// else in a copy of their own.
struct DeflatedBytes {
    const unsigned char* bytes = nullptr;
    std::unique_ptr<unsigned char[], FreeBlock> copy;
};

class NoBudget final : public InflationMemory {
  public:
    void take(std::uint64_t) override {}
    void giveBack(std::uint64_t) override {}
};

// Reads the size bytes that data holds from its start.
MemberOpening readDeflated(ByteSource& data, std::size_t size, InflationMemory& memory,
                           DeflatedBytes& out) {
    if (data.size() < size) {
        return MemberOpening::cutShort;
    }
    const ByteWindow first = data.windowAt(0, 1);
    if (windowHolds(first, 0, size)) {
        out.bytes = first.bytes;
        return MemberOpening::opened;
    }
    memory.take(size);
    out.copy = {static_cast<unsigned char*>(std::malloc(size)), FreeBlock{&memory, size}};
    if (out.copy == nullptr) {
        memory.giveBack(size);
        return MemberOpening::noMemory;
    }
    for (std::size_t done = 0; done < size;) {
        const std::uint64_t at = done;
        const ByteWindow window = data.windowAt(at, std::min(COPY_PIECE, size - done));
        if (!windowHolds(window, at, 1)) {
            return MemberOpening::cutShort;
        }
        const std::size_t there = window.length - static_cast<std::size_t>(at - window.start);
        const std::size_t count = std::min(there, size - done);
        std::memcpy(out.copy.get() + done, window.bytes + (at - window.start), count);
        done += count;
    }
    out.bytes = out.copy.get();
    return MemberOpening::opened;
}

MemberOpening openingOf(InflateOutcome outcome) {
    switch (outcome) {
        case InflateOutcome::inflated:
            return MemberOpening::opened;
        case InflateOutcome::overLimit:
            return MemberOpening::overLimit;
        case InflateOutcome::corrupt:
            return MemberOpening::corrupt;
        case InflateOutcome::noMemory:
            return MemberOpening::noMemory;
        case InflateOutcome::notAvailable:
            break;
    }
    return MemberOpening::noInflater;
}

}  // namespace

InflationMemory& unboundedMemory() {
    static NoBudget none;
    return none;
}

MemberOpening MemberSource::open(ByteSource& parent, const LocalHeader& header,
                                 std::uint64_t dataPosition, Inflater& inflater,
                                 std::uint64_t limit) {
    if (header.flags & FLAG_ENCRYPTED) {
        return MemberOpening::encrypted;
    }
    if (header.method == METHOD_STORED) {
        stored = parent.range(dataPosition, header.compressedSize);
        opened = stored.get();
        return MemberOpening::opened;
    }
    if (header.method != METHOD_DEFLATED) {
        return MemberOpening::otherMethod;
    }
    const MemberOpening outcome = inflate(parent, header, dataPosition, inflater, limit);
    if (outcome == MemberOpening::opened) {
        memory.emplace(inflated.data.get(), inflated.size);
        opened = &*memory;
    }
    return outcome;
}

MemberOpening MemberSource::inflate(ByteSource& parent, const LocalHeader& header,
                                    std::uint64_t dataPosition, Inflater& inflater,
                                    std::uint64_t limit) {
    // No deflated bytes at all: an empty member, nothing to inflate.
    if (header.compressedSize == 0) {
        return MemberOpening::opened;
    }
    // A header that says so is believed: nothing is inflated to find out. One that says less
    // is not: the inflater stops at the limit.
    if (header.uncompressedSize > limit ||
        header.compressedSize > limit + limit / STORED_BLOCK_SHARE) {
        return MemberOpening::overLimit;
    }
    const auto size = static_cast<std::size_t>(header.compressedSize);
    // A range of its own, so the windows the parent gave its walk stay valid; the bytes may
    // lie in the range's window, which lives until they are inflated.
    const std::unique_ptr<ByteSource> data = parent.range(dataPosition, size);
    DeflatedBytes deflated;
    const MemberOpening read = readDeflated(*data, size, inflater.memory(), deflated);
    if (read != MemberOpening::opened) {
        return read;
    }
    const InflateOutcome outcome =
        inflater.inflate(deflated.bytes, size, header.uncompressedSize, limit, inflated);
    work = inflater.lastWork();
    return openingOf(outcome);
}

}  // namespace talmo
