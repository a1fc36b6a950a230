// The steps of a threaded run handed out one at a time, in their order, each with its index.
// On cold or slow storage a worker waits for each archive it reads; names taken ahead are
// then read ahead, so that many reads are in flight, not one per thread. Warm, nothing is
// taken ahead, and the storage is looked at only once in so many archives; a few files that
// the system dropped from memory turn read-ahead on only until the files are warm again.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cli/archive_names.h"
#include "search/ordered_output.h"

namespace talmo {

// Names taken ahead per thread on cold storage.
inline constexpr std::size_t READ_AHEAD_PER_THREAD = 8;
// Warm, one archive in so many has its storage looked at.
inline constexpr std::size_t LOOK_EVERY = 64;

// What a worker is to do with a step besides searching it: the files to read ahead, and the
// step's own file, to look at the storage with, when it is to.
struct StepErrands {
    std::vector<std::string> readAhead;
    std::string look;
};

class StepQueue {
  public:
    // Steps from names, begun no further ahead of the writing than ordered allows, for that
    // many threads.
    StepQueue(ArchiveNames& runNames, OrderedOutput& output, unsigned threads)
        : names(runNames), ordered(output), readAhead(READ_AHEAD_PER_THREAD * threads) {}

    // The next step, its index and the errands that go with it; false when the steps are over.
    bool take(ArchiveName& item, std::size_t& index, StepErrands& errands);
    // A file was not in memory: the storage is cold, and names are taken ahead from now on.
    void noteCold() {
        warmInARow = 0;
        cold = true;
    }
    // Files read ahead were in memory already: once LOOK_EVERY are in a row, the storage is
    // warm again, and nothing is taken ahead.
    void noteWarm(std::size_t files) {
        if (warmInARow.fetch_add(files) + files >= LOOK_EVERY) {
            cold = false;
        }
    }

  private:
    // Takes the next name behind those taken ahead; false when there is none.
    bool takeAhead();

    std::mutex lock;
    ArchiveNames& names;
    OrderedOutput& ordered;
    const std::size_t readAhead;
    std::deque<ArchiveName> ahead;
    std::size_t next = 0;
    bool ended = false;
    std::atomic<bool> cold = false;
    std::atomic<std::size_t> warmInARow = 0;
};

}  // namespace talmo
