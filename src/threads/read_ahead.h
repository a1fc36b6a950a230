// When a threaded run reads ahead. On cold or slow storage a worker waits for each archive it
// reads; names taken ahead are then read ahead, so that many reads are in flight, not one per
// thread. Warm, nothing is taken ahead, and the storage is looked at only once in so many
// archives; a few files that the system dropped from memory turn read-ahead on only until the
// files are warm again. The step queue keeps the policy under its lock.
#pragma once

#include <cstddef>

namespace talmo {

// Names taken ahead per thread on cold storage.
inline constexpr std::size_t READ_AHEAD_PER_THREAD = 8;
// Warm, one archive in so many has its storage looked at.
inline constexpr std::size_t LOOK_EVERY = 64;

// What a worker found when it read files ahead: whether one was not in memory, and how many
// were.
struct ReadAheadFindings {
    bool cold = false;
    std::size_t warm = 0;
};

class ReadAheadPolicy {
  public:
    // For that many threads.
    explicit ReadAheadPolicy(unsigned threads) : namesAhead(READ_AHEAD_PER_THREAD * threads) {}

    // How many names are to be held ahead of the step handed out: none while warm.
    std::size_t namesToHoldAhead() const { return cold ? namesAhead : 0; }
    // Whether the step of that index has its storage looked at: one in LOOK_EVERY, while
    // warm.
    bool looksAt(std::size_t index) const { return !cold && index % LOOK_EVERY == 0; }
    // A file not in memory makes the storage cold; LOOK_EVERY in memory in a row, warm again.
    void take(const ReadAheadFindings& found) {
        if (found.cold) {
            cold = true;
            warmInARow = found.warm;
        } else {
            warmInARow += found.warm;
        }
        if (warmInARow >= LOOK_EVERY) {
            cold = false;
        }
    }

  private:
    const std::size_t namesAhead;
    bool cold = false;
    std::size_t warmInARow = 0;
};

}  // namespace talmo
