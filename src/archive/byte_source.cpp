#include "archive/byte_source.h"

#include <algorithm>
#include <vector>

namespace talmo {

namespace {

// Read where the next bytes lie close behind the window: a run of headers with little or no
// data between them, or a record table.
constexpr std::size_t LARGE_WINDOW = 128 * 1024;
// Read behind a jump over member data: a header and a name of usual length. Copying more
// would copy data that the walk skips.
constexpr std::size_t SMALL_WINDOW = 256;
// Bytes behind the window that still count as close. Reading through a gap of a page costs
// about what one more read costs.
constexpr std::uint64_t CLOSE_GAP = 4096;

// [offset, offset + length) cut to a source of size bytes: where it begins and how long it is.
struct Span {
    std::uint64_t start;
    std::uint64_t length;
};

Span cutTo(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t start = std::min(offset, size);
    return {start, std::min(length, size - start)};
}

}  // namespace

std::unique_ptr<ByteSource> ByteSource::range(std::uint64_t offset, std::uint64_t length) {
    return std::make_unique<RangeSource>(*this, offset, length);
}

ByteWindow FileSource::windowAt(std::uint64_t offset, std::size_t size) {
    const ByteWindow current{window.get(), windowStart, windowLength};
    if (windowHolds(current, offset, size)) {
        return current;
    }
    if (offset >= fileSize) {
        return {window.get(), offset, 0};
    }
    const std::uint64_t windowEnd = windowStart + windowLength;
    // A request that starts inside the window runs past its end (a header or a name cut by
    // it): the next window keeps the size of this one, so a dense walk reads on in large
    // windows and a sparse one is not made to copy member data.
    const bool inside = offset >= windowStart && offset < windowEnd;
    const bool large = inside ? windowLength > SMALL_WINDOW
                              : offset >= windowEnd && offset - windowEnd <= CLOSE_GAP;
    // No more than the file holds: a read that ends at its end needs no second read to see
    // that nothing follows.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max(size, large ? LARGE_WINDOW : SMALL_WINDOW), fileSize - offset));
    if (length > windowCapacity) {
        // Left uninitialised: only what a read filled is ever handed out.
        window = std::make_unique_for_overwrite<unsigned char[]>(length);
        windowCapacity = length;
    }
    windowStart = offset;
    windowLength = file.readAt(base + offset, window.get(), length);
    return {window.get(), windowStart, windowLength};
}

void FileSource::prefetch(std::span<const std::uint64_t> offsets, std::size_t size) {
    // As much as a read after a jump would take.
    const std::size_t asked = std::max(size, SMALL_WINDOW);
    if (base == 0) {
        file.prefetch(offsets, asked);
        return;
    }
    std::vector<std::uint64_t> inFile(offsets.begin(), offsets.end());
    for (std::uint64_t& offset : inFile) {
        offset += base;
    }
    file.prefetch(inFile, asked);
}

std::unique_ptr<ByteSource> FileSource::range(std::uint64_t offset, std::uint64_t length) {
    const Span part = cutTo(fileSize, offset, length);
    return std::make_unique<FileSource>(file, base + part.start, part.length);
}

ByteWindow MemorySource::windowAt(std::uint64_t offset, std::size_t) {
    if (offset >= length) {
        return {nullptr, offset, 0};
    }
    return {data, 0, length};
}

std::unique_ptr<ByteSource> MemorySource::range(std::uint64_t offset, std::uint64_t rangeLength) {
    const Span part = cutTo(length, offset, rangeLength);
    return std::make_unique<MemorySource>(data + part.start, static_cast<std::size_t>(part.length));
}

RangeSource::RangeSource(ByteSource& outer, std::uint64_t offset, std::uint64_t rangeLength)
    : whole(outer),
      base(cutTo(outer.size(), offset, rangeLength).start),
      length(cutTo(outer.size(), offset, rangeLength).length) {}

std::unique_ptr<ByteSource> RangeSource::range(std::uint64_t offset, std::uint64_t rangeLength) {
    const Span part = cutTo(length, offset, rangeLength);
    return whole.range(base + part.start, part.length);
}

ByteWindow RangeSource::windowAt(std::uint64_t offset, std::size_t size) {
    if (offset >= length) {
        return {nullptr, offset, 0};
    }
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
    const ByteWindow outer = whole.windowAt(base + offset, wanted);
    // The part of the outer window that lies inside the range, counted from the range's start.
    const std::uint64_t skipped = outer.start < base ? base - outer.start : 0;
    if (outer.length <= skipped) {
        return {nullptr, offset, 0};
    }
    const std::uint64_t start = outer.start + skipped - base;
    const std::size_t inside =
        static_cast<std::size_t>(std::min<std::uint64_t>(outer.length - skipped, length - start));
    return {outer.bytes + skipped, start, inside};
}

void RangeSource::prefetch(std::span<const std::uint64_t> offsets, std::size_t size) {
    std::vector<std::uint64_t> outer;
    for (const std::uint64_t offset : offsets) {
        if (offset < length) {
            outer.push_back(base + offset);
        }
    }
    whole.prefetch(outer, size);
}

void RangeSource::prefetchExtents(std::span<const ByteExtent> extents) {
    std::vector<ByteExtent> outer;
    for (const ByteExtent& extent : extents) {
        if (extent.offset < length) {
            outer.push_back({base + extent.offset, extent.length});
        }
    }
    whole.prefetchExtents(outer);
}

}  // namespace talmo
