#include "archive/reader.h"

#include <algorithm>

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

}  // namespace

const unsigned char* ArchiveReader::readWindowAt(std::uint64_t offset, std::size_t size,
                                                 std::size_t& got) {
    const std::uint64_t windowEnd = windowStart + windowLength;
    const bool close = offset >= windowEnd && offset - windowEnd <= CLOSE_GAP;
    const std::size_t length = std::max(size, close ? LARGE_WINDOW : SMALL_WINDOW);
    if (length > windowCapacity) {
        // Left uninitialised: only what a read filled is ever handed out.
        window = std::make_unique_for_overwrite<unsigned char[]>(length);
        windowCapacity = length;
    }
    windowStart = offset;
    windowLength = file.readAt(offset, window.get(), length);
    got = std::min(size, windowLength);
    return window.get();
}

}  // namespace talmo
