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

// Where the memory that inflating holds is asked for. Threads that inflate at once share a
// budget through it: one that asks beyond what is left waits its turn.
class InflationMemory {
  public:
    virtual ~InflationMemory() = default;
    // Waits until bytes more may be held.
    virtual void take(std::uint64_t bytes) = 0;
    // Gives back bytes that take gave.
    virtual void giveBack(std::uint64_t bytes) = 0;
};

// Memory without a budget, for a search that runs alone.
InflationMemory& unboundedMemory();

// Frees a block that came from std::malloc and gives back the memory taken for it.
struct FreeBlock {
    InflationMemory* memory = nullptr;
    std::size_t taken = 0;
    void operator()(unsigned char* block) const {
        std::free(block);
        if (memory != nullptr) {
            memory->giveBack(taken);
        }
    }
};

// The inflated data, in a block of just its size (null when nothing was inflated).
struct InflatedBytes {
    std::unique_ptr<unsigned char[], FreeBlock> data;
    std::size_t size = 0;
};

// Holds libdeflate's working state: one inflater per thread (or per walk), each used by one
// call at a time. Its buffers are taken from memory.
class Inflater {
  public:
    explicit Inflater(InflationMemory& budget = unboundedMemory());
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
    // How many bytes the last call inflated in all its attempts, what it kept or not; an
    // attempt that failed counts as filling its buffer.
    std::uint64_t lastWork() const { return work; }
    // Where its buffers are taken from.
    InflationMemory& memory() { return budget; }

  private:
    InflationMemory& budget;
    libdeflate_decompressor* decompressor = nullptr;
    std::uint64_t work = 0;
};

}  // namespace talmo
