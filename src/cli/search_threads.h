// Searches the archives of a run: one after another on this thread, or on worker threads,
// each archive's text written whole and in the order of the archives, as one thread writes it.
#pragma once

#include "cli/archive_names.h"
#include "match/name_selection.h"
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
using SearchStep = void (*)(Search& search, const ArchiveName& item);

// Carries out each step that names gives, in turn, on this thread; what the search met.
SearchTally searchInTurn(const SearchSetup& setup, ArchiveNames& names, SearchStep step);
// The same on that many worker threads, this one among them, each with a search of its own;
// what the searches met, together.
SearchTally searchOnThreads(const SearchSetup& setup, ArchiveNames& names, SearchStep step,
                            unsigned threads);

}  // namespace talmo
