// Searches the archives of a run: one after another on this thread, or on worker threads,
// each archive's text written whole and in the order of the archives, as one thread writes it.
#pragma once

#include <functional>

#include "cli/archive_names.h"
#include "match/name_selection.h"
#include "search/progress_line.h"
#include "search/search.h"
#include "search/settings.h"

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
SearchTally searchInTurn(const SearchSetup& setup, ArchiveNames& names, const SearchStep& step);
// The same on worker threads, this one among them, each with a search of its own; what the
// searches met, together. With progress, the archives known and done are counted there and,
// once a remote archive is met, shown on standard error, which is a terminal.
SearchTally searchOnThreads(const SearchSetup& setup, ArchiveNames& names, const SearchStep& step,
                            ThreadCounts threads, RunProgress* progress = nullptr);

}  // namespace talmo
