// Reads an archive by position through a small window, so that a walk from header to
// header costs one read for many headers and the data between them is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace talmo {

class ArchiveReader {
  public:
    explicit ArchiveReader(InputFile& source) : file(source) {}

    // Up to size bytes at offset, fewer at the end of the file; valid until the next call.
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t size, std::size_t& got);

  private:
    InputFile& file;
    std::vector<unsigned char> window;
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
