#include "archive/reader.h"

#include <algorithm>

namespace talmo {

namespace {

// Large enough to hold a few hundred typical headers, small enough that a jump over big
// member data wastes little.
constexpr std::size_t MIN_WINDOW = 16 * 1024;

}  // namespace

const unsigned char* ArchiveReader::bytesAt(std::uint64_t offset, std::size_t size,
                                            std::size_t& got) {
    const bool inside = offset >= windowStart && offset - windowStart <= windowLength &&
                        windowLength - (offset - windowStart) >= size;
    if (!inside) {
        window.resize(std::max(window.size(), std::max(size, MIN_WINDOW)));
        windowStart = offset;
        windowLength = file.readAt(offset, window.data(), window.size());
    }
    const std::size_t start = static_cast<std::size_t>(offset - windowStart);
    got = std::min(size, windowLength - start);
    return window.data() + start;
}

}  // namespace talmo
