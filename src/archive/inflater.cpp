#include "archive/inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace talmo {

namespace {

// The least a second attempt tries, so that a header announcing no bytes or a few does not
// cost dozens of attempts.
constexpr std::size_t SMALLEST_RETRY_SIZE = 64 * 1024;

// The buffer size to try after one of tried bytes was too small: twice as large, at most
// the limit.
std::size_t nextCapacity(std::size_t tried, std::size_t limit) {
    if (tried > limit / 2) {
        return limit;
    }
    return std::min(std::max(2 * tried, SMALLEST_RETRY_SIZE), limit);
}

// A block of capacity bytes taken from memory, left uninitialised: the inflater writes what it
// keeps. One byte at least, since malloc(0) may give null.
InflatedBytes allocateBlock(std::size_t capacity, InflationMemory& memory) {
    const std::size_t size = std::max<std::size_t>(capacity, 1);
    memory.take(size);
    InflatedBytes block;
    block.data = {static_cast<unsigned char*>(std::malloc(size)), FreeBlock{&memory, size}};
    if (block.data == nullptr) {
        memory.giveBack(size);
    }
    return block;
}

// Gives the block's tail beyond size back; realloc shrinks in place, without a copy. When it
// cannot, the block stays as it is, larger than needed but intact.
void shrinkTo(InflatedBytes& block, std::size_t size) {
    const std::size_t kept = std::max<std::size_t>(size, 1);
    void* shrunk = std::realloc(block.data.get(), kept);
    if (shrunk != nullptr) {
        FreeBlock owner = block.data.get_deleter();
        static_cast<void>(block.data.release());
        owner.memory->giveBack(owner.taken - kept);
        owner.taken = kept;
        block.data = {static_cast<unsigned char*>(shrunk), owner};
    }
}

}  // namespace

Inflater::Inflater(InflationMemory& memory)
    : budget(memory), decompressor(libdeflate_alloc_decompressor()) {}

Inflater::~Inflater() {
    libdeflate_free_decompressor(decompressor);
}

InflateOutcome Inflater::inflate(const unsigned char* deflated, std::size_t size,
                                 std::uint64_t announcedSize, std::uint64_t limit,
                                 InflatedBytes& out) {
    out = InflatedBytes{};
    work = 0;
    if (decompressor == nullptr) {
        return InflateOutcome::noMemory;
    }
    const std::size_t largest = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
    std::size_t capacity =
        static_cast<std::size_t>(std::min<std::uint64_t>(announcedSize, largest));
    while (true) {
        // Each attempt's block is freed before the next is allocated: one at a time.
        InflatedBytes attempt = allocateBlock(capacity, budget);
        if (attempt.data == nullptr) {
            return InflateOutcome::noMemory;
        }
        std::size_t inflatedSize = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            decompressor, deflated, size, attempt.data.get(), capacity, nullptr, &inflatedSize);
        // libdeflate does not say how far a failed attempt got: as far as it could.
        work += result == LIBDEFLATE_SUCCESS ? inflatedSize : capacity;
        if (result == LIBDEFLATE_SUCCESS) {
            // A header that overstated, or a retry's doubling, leaves a tail unused.
            if (inflatedSize < capacity) {
                shrinkTo(attempt, inflatedSize);
            }
            attempt.size = inflatedSize;
            out = std::move(attempt);
            return InflateOutcome::inflated;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) {
            return InflateOutcome::corrupt;
        }
        if (capacity == largest) {
            return InflateOutcome::overLimit;
        }
        capacity = nextCapacity(capacity, largest);
    }
}

}  // namespace talmo
