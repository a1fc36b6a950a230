// Inflates the raw deflate data of a ZIP member (method 8) held in memory, so that an inner
// archive can be walked there, without ever holding more than a limit on its inflated size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct libdeflate_decompressor;

namespace talmo {

// What became of one deflate stream.
enum class InflateOutcome {
    inflated,      // the whole inflated data is in the result
    overLimit,     // it inflates to more bytes than the limit; nothing is kept
    corrupt,       // no valid deflate stream: bad codes, cut short, or no bytes at all
    noMemory,      // a buffer could not be allocated
    notAvailable,  // this build was made without libdeflate
};

// Frees a block that came from std::malloc.
struct FreeBlock {
    void operator()(unsigned char* block) const { std::free(block); }
};

// The inflated data, in a block of just its size (null when nothing was inflated).
struct InflatedBytes {
    std::unique_ptr<unsigned char[], FreeBlock> data;
    std::size_t size = 0;
};

// Holds libdeflate's working state: one inflater per thread (or per walk), each used by one
// call at a time.
class Inflater {
  public:
    Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater();

    // Inflates the size bytes at deflated into out. The announced size (the member's
    // uncompressed size from its header) is only the first guess: a stream that inflates to
    // more is inflated again into buffers twice as large, one at a time, and the outcome
    // depends on the inflated size alone, never on the header's claim. No buffer is larger
    // than limit, so a stream that inflates past it costs at most about twice the limit in
    // work and the limit in memory. out is emptied unless the outcome is inflated.
    InflateOutcome inflate(const unsigned char* deflated, std::size_t size,
                           std::uint64_t announcedSize, std::uint64_t limit, InflatedBytes& out);

  private:
    libdeflate_decompressor* decompressor = nullptr;
};

}  // namespace talmo
