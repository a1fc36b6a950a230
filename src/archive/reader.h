// Reads a byte source by position. The window the source gave last serves every request that
// falls inside it, and most requests of a walk do, so only the others ask the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/byte_source.h"

namespace talmo {

class ArchiveReader {
  public:
    explicit ArchiveReader(ByteSource& bytes) : source(bytes) {}

    // How many bytes the source holds.
    std::uint64_t size() const { return source.size(); }
    // Asks the source to make the size bytes at each offset ready ahead of the requests.
    void prefetch(std::span<const std::uint64_t> offsets, std::size_t size) {
        source.prefetch(offsets, size);
    }
    // Asks the source to make the extents ready ahead of the requests.
    void prefetchExtents(std::span<const ByteExtent> extents) { source.prefetchExtents(extents); }

    // Up to size bytes at offset, fewer at the end of the source; valid until the next call.
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t size, std::size_t& got) {
        if (windowHolds(window, offset, size)) {
            got = size;
            return window.bytes + (offset - window.start);
        }
        return askSource(offset, size, got);
    }

    // bytesAt, but when the source must be asked, for ahead bytes at least: a table read
    // record by record then takes few, large reads.
    const unsigned char* bytesAhead(std::uint64_t offset, std::size_t size, std::size_t ahead,
                                    std::size_t& got) {
        if (windowHolds(window, offset, size)) {
            got = size;
            return window.bytes + (offset - window.start);
        }
        const unsigned char* bytes = askSource(offset, size < ahead ? ahead : size, got);
        got = got < size ? got : size;
        return bytes;
    }

  private:
    const unsigned char* askSource(std::uint64_t offset, std::size_t size, std::size_t& got) {
        window = source.windowAt(offset, size);
        if (window.length == 0 || offset - window.start > window.length) {
            got = 0;
            return window.bytes;
        }
        const std::size_t there = window.length - static_cast<std::size_t>(offset - window.start);
        got = there < size ? there : size;
        return window.bytes + (offset - window.start);
    }

    ByteSource& source;
    ByteWindow window;
};

}  // namespace talmo
