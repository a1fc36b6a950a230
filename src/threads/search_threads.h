// Searches the archives of a run: one after another on this thread, or on worker threads,
// each archive's text written whole and in the order of the archives, as one thread writes it.
//
// The threaded run, in this folder: the step queue (step_queue.h) hands out the archives in
// their order, with the read-ahead its policy (read_ahead.h) asks for on cold storage; each
// worker searches its archive into a collector of the ordered output (ordered_output.h),
// which writes the archives' text in their order, whichever worker hands it over.
//
// Lock order: the step queue's lock, then the ordered output's lock, never the other way; the
// progress line's lock is taken by the ordered output's writer, holding neither.
// StepQueue::take holds its lock while OrderedOutput::waitForRoom waits, so steps begin in
// their order; the ordered output never calls the queue, and a worker hands over its text
// and what its read-ahead found (with its next take) holding neither lock, so a worker whose
// archive is being written never waits for the queue.
#pragma once

#include <functional>

#include "match/name_selection.h"
#include "search/search.h"
#include "search/settings.h"
#include "sources/archive_name.h"
#include "threads/progress_line.h"

namespace talmo {

// What every search of a run shares: read only, by any number of threads at once.
struct SearchSetup {
    const Settings& settings;
    const NameSelection& expressions;
    CaretNotation caret;
};

// Carries out one step of the run with search: opens and walks the archive, or says that the
// list file could not be read.
using SearchStep = std::function<void(Search& search, const ArchiveName& item)>;

// How many threads search: from the start, and from the run's first remote archive on, since
// remote archives wait on the network (at least as many).
struct ThreadCounts {
    unsigned atStart = 1;
    unsigned fromFirstRemote = 1;
};

// Carries out each step that names gives, in turn, on this thread; what the search met.
SearchTally searchInTurn(const SearchSetup& setup, ArchiveNameSource& names,
                         const SearchStep& step);
// The same on worker threads, this one among them, each with a search of its own; what the
// searches met, together. With progress, the archives known and done are counted there and,
// once a remote archive is met, shown on standard error, which is a terminal.
SearchTally searchOnThreads(const SearchSetup& setup, ArchiveNameSource& names,
                            const SearchStep& step, ThreadCounts threads,
                            RunProgress* progress = nullptr);

}  // namespace talmo
