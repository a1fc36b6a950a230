#include "threads/search_threads.h"

#include <cstddef>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "sources/open_source.h"
#include "threads/ordered_output.h"
#include "threads/step_queue.h"

namespace talmo {

namespace {

// How many archives each worker may be ahead of the one being written: enough that the others
// go on while the thread of the archive being written waits for a core on a busy machine.
constexpr std::size_t WINDOW_PER_THREAD = 32;
// What the archives that wait to be written may hold in all before their workers wait.
constexpr std::size_t HELD_LIMIT = 2 * 1024 * 1024;

// What the archives behind the one being written may hold inflated, in all: inner archives of
// usual sizes are inflated on every worker at once, and large ones each in its turn, when its
// archive is the one being written, so that the memory of a run does not grow with -j.
constexpr std::uint64_t INFLATION_BUDGET = 64 * 1024 * 1024;

// What is read ahead of an archive: the first window that its walk reads.
constexpr std::size_t READ_AHEAD_BYTES = 128 * 1024;

// Reads ahead what the step's errands name, and looks at the storage with the step's file;
// what it finds goes back with the next take.
void runErrands(StepErrands& errands) {
    for (const std::string& name : errands.readAhead) {
        if (readAheadOf(name, READ_AHEAD_BYTES)) {
            errands.found.cold = true;
        } else {
            ++errands.found.warm;
        }
    }
    if (!errands.look.empty() && readAheadOf(errands.look, READ_AHEAD_BYTES)) {
        errands.found = {true, 0};
    }
}

// One worker: takes steps until there are none, each archive's text collected for the writer.
void work(const SearchSetup& setup, StepQueue& queue, OrderedOutput& ordered, SearchStep step,
          SearchTally& tally) {
    OrderedOutput::Collector collector(ordered);
    Search search(setup.settings, setup.expressions, setup.caret, collector.listing(),
                  collector.messages(), {}, collector);
    ArchiveName item;
    std::size_t index = 0;
    StepErrands errands;
    while (queue.take(item, index, errands)) {
        runErrands(errands);
        collector.begin(index);
        step(search, item);
        search.flushListing();
        collector.end();
    }
    tally = search.tally();
}

}  // namespace

SearchTally searchInTurn(const SearchSetup& setup, ArchiveNameSource& names, SearchStep step) {
    Search search(setup.settings, setup.expressions, setup.caret);
    for (ArchiveName item; names.next(item);) {
        step(search, item);
    }
    search.flushListing();
    return search.tally();
}

SearchTally searchOnThreads(const SearchSetup& setup, ArchiveNameSource& names, SearchStep step,
                            unsigned threads) {
    OrderedOutput ordered(console.out, console.err, WINDOW_PER_THREAD * threads, HELD_LIMIT,
                          setup.caret.out, INFLATION_BUDGET);
    StepQueue queue(names, ordered, threads);
    std::vector<SearchTally> tallies(threads);
    std::vector<std::thread> helpers;
    // This thread is one of the workers.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work, std::cref(setup), std::ref(queue), std::ref(ordered), step,
                                 std::ref(tallies[i]));
        } catch (const std::system_error&) {
            // The system has no more threads to give: those started do the work.
            break;
        }
    }
    work(setup, queue, ordered, step, tallies[0]);
    SearchTally together;
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (const SearchTally& tally : tallies) {
        together.selected = together.selected || tally.selected;
        together.trouble = together.trouble || tally.trouble;
        together.archives += tally.archives;
        together.members += tally.members;
        together.troubles += tally.troubles;
    }
    return together;
}

}  // namespace talmo
