// The steps of a threaded run handed out one at a time, in their order, each with its index,
// and with the files to read ahead that the read-ahead policy asks for.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "sources/archive_name.h"
#include "threads/ordered_output.h"
#include "threads/progress_line.h"
#include "threads/read_ahead.h"

namespace talmo {

// What a worker is to do with a step besides searching it: the files to read ahead, and the
// step's own file, to look at the storage with, when it is to; and what it found doing the
// errands of its last step, which the next take hands to the policy.
struct StepErrands {
    std::vector<std::string> readAhead;
    std::string look;
    ReadAheadFindings found;
    bool firstRemote = false;  // the step is the run's first remote archive
};

class StepQueue {
  public:
    // Steps from names, begun no further ahead of the writing than ordered allows, for that
    // many threads; each name taken is counted in progress, when there is one.
    StepQueue(ArchiveNameSource& runNames, OrderedOutput& output, unsigned threads,
              RunProgress* runProgress = nullptr)
        : names(runNames), ordered(output), policy(threads), progress(runProgress) {}

    // Hands what errands found to the policy; then gives the next step, its index and the
    // errands that go with it; false when the steps are over. Holds the queue's lock while it
    // waits for room in ordered, so the steps begin in their order.
    bool take(ArchiveName& item, std::size_t& index, StepErrands& errands);

  private:
    // Takes the next name behind those taken ahead; false when there is none.
    bool takeAhead();

    std::mutex lock;  // guards everything below
    ArchiveNameSource& names;
    OrderedOutput& ordered;
    ReadAheadPolicy policy;
    RunProgress* progress;
    std::deque<ArchiveName> ahead;
    std::size_t next = 0;
    bool ended = false;
    bool remoteMet = false;
};

}  // namespace talmo
