#include "threads/search_threads.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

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

// The workers of a threaded run and what they share. This thread is the first worker; more
// are started once the first remote archive is met, by the worker that takes it.
class ThreadedRun {
  public:
    ThreadedRun(const SearchSetup& runSetup, ArchiveNameSource& names, const SearchStep& runStep,
                ThreadCounts counts, RunProgress* runProgress)
        : setup(runSetup),
          step(runStep),
          threads(counts),
          progress(runProgress),
          ordered(console.out, console.err,
                  WINDOW_PER_THREAD * std::max(counts.atStart, counts.fromFirstRemote), HELD_LIMIT,
                  setup.caret.out, INFLATION_BUDGET),
          queue(names, ordered, counts.atStart, runProgress) {
        ordered.setWindow(WINDOW_PER_THREAD * counts.atStart);
        if (progress != nullptr) {
            line = std::make_unique<ProgressLine>(console.err, *progress);
            ordered.writeAbove(line.get());
        }
    }

    // Searches every step, on this thread and the workers; what the searches met, together.
    SearchTally run() {
        startWorkers(threads.atStart);
        SearchTally together;
        work(together);
        // A worker that starts more does it before it ends, so once none is left to join,
        // none is started after.
        while (true) {
            std::thread next;
            {
                const std::lock_guard guard(lock);
                if (workers.empty()) {
                    break;
                }
                next = std::move(workers.front());
                workers.pop_front();
            }
            next.join();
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

  private:
    // Starts workers until total threads search, this one among them.
    void startWorkers(unsigned total) {
        const std::lock_guard guard(lock);
        for (; started < total; ++started) {
            try {
                tallies.emplace_back();
                workers.emplace_back(&ThreadedRun::work, this, std::ref(tallies.back()));
            } catch (const std::system_error&) {
                // The system has no more threads to give: those started do the work.
                tallies.pop_back();
                return;
            }
        }
    }

    // One worker: takes steps until there are none, each archive's text collected for the
    // writer.
    void work(SearchTally& tally) {
        OrderedOutput::Collector collector(ordered);
        Search search(setup.settings, setup.expressions, setup.caret, collector.listing(),
                      collector.messages(), {}, collector);
        ArchiveName item;
        std::size_t index = 0;
        StepErrands errands;
        while (queue.take(item, index, errands)) {
            if (errands.firstRemote) {
                metRemote();
            }
            runErrands(errands);
            collector.begin(index);
            step(search, item);
            search.flushListing();
            collector.end();
            if (progress != nullptr) {
                ++progress->done;
            }
        }
        tally = search.tally();
    }

    // The run's first remote archive: the progress line begins, and more workers with it.
    void metRemote() {
        if (line != nullptr) {
            line->start();
        }
        if (threads.fromFirstRemote > threads.atStart) {
            ordered.setWindow(WINDOW_PER_THREAD * threads.fromFirstRemote);
            startWorkers(threads.fromFirstRemote);
        }
    }

    const SearchSetup& setup;
    const SearchStep& step;
    const ThreadCounts threads;
    RunProgress* progress;
    OrderedOutput ordered;
    StepQueue queue;
    // Made after the output, so that it is erased first.
    std::unique_ptr<ProgressLine> line;
    std::mutex lock;
    std::deque<std::thread> workers;  // not yet joined
    std::deque<SearchTally> tallies;  // one per worker started, never moved
    unsigned started = 1;
};

}  // namespace

SearchTally searchInTurn(const SearchSetup& setup, ArchiveNameSource& names,
                         const SearchStep& step) {
    Search search(setup.settings, setup.expressions, setup.caret);
    for (ArchiveName item; names.next(item);) {
        step(search, item);
    }
    search.flushListing();
    return search.tally();
}

SearchTally searchOnThreads(const SearchSetup& setup, ArchiveNameSource& names,
                            const SearchStep& step, ThreadCounts threads, RunProgress* progress) {
    ThreadedRun run(setup, names, step, threads, progress);
    return run.run();
}

}  // namespace talmo
