// Reads an archive by position through a window whose size follows the walk: where headers
// lie close together one large read serves many of them, and where member data lies between
// them a small read at each header leaves the data unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace talmo {

class ArchiveReader {
  public:
    explicit ArchiveReader(InputFile& source) : file(source) {}

    // Up to size bytes at offset, fewer at the end of the file; valid until the next call.
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t size, std::size_t& got) {
        // Most requests of a walk fall inside the window; only the others cost a call.
        if (offset >= windowStart && offset - windowStart <= windowLength &&
            windowLength - (offset - windowStart) >= size) {
            got = size;
            return window.get() + (offset - windowStart);
        }
        return readWindowAt(offset, size, got);
    }

  private:
    const unsigned char* readWindowAt(std::uint64_t offset, std::size_t size, std::size_t& got);

    InputFile& file;
    std::unique_ptr<unsigned char[]> window;
    std::size_t windowCapacity = 0;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

// Little-endian fields of a record held in bytes.
inline std::uint16_t readLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t readLe64(const unsigned char* p) {
    return readLe32(p) | (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

}  // namespace talmo
