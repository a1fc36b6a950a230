// Arbitrary bytes as an archive searched through its central directory alone, with the
// archives inside it (-c -N, within small limits): the records, the local headers they lead
// to, overlapping members and the inner archives' own directories, stored and deflated. In
// three listing modes, every name selected and some, read from a file and from memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "archive/byte_source.h"
#include "input_file.h"
#include "match/expression_list.h"
#include "search/search.h"

namespace {

// Small enough that a bomb found by the fuzzer costs little each time it is tried.
constexpr talmo::NestingLimits fuzzLimits{64 << 10, 256 << 10, 8};

talmo::ExpressionList anyName;
talmo::ExpressionList someNames;
std::optional<fuzzing::InputInAFile> input;

// The settings of each search, and the searches, made once and kept as a run keeps its own.
std::vector<std::unique_ptr<talmo::Settings>> settingsKept;
std::vector<std::unique_ptr<talmo::Search>> searches;

void compile(talmo::ExpressionList& list, const char* pattern) {
    if (list.compile(pattern) != talmo::ListOutcome::stored) {
        std::abort();
    }
}

// -c -N with the listing mode of -l, -f or -fv (full, verbose).
void addSearch(const talmo::ExpressionList& list, bool full, bool verbose) {
    auto settings = std::make_unique<talmo::Settings>();
    settings->directoryOnly = 1;
    settings->searchInnerArchives = 1;
    settings->fullListing = full ? 1 : 0;
    settings->entryNamesOnly = full ? 0 : 1;
    settings->verbose = verbose ? 1 : 0;
    searches.push_back(
        std::make_unique<talmo::Search>(*settings, list, talmo::CaretNotation{}, fuzzLimits));
    settingsKept.push_back(std::move(settings));
}

void searchAll(talmo::ByteSource& archive) {
    for (const std::unique_ptr<talmo::Search>& search : searches) {
        search->searchArchive(archive, "fuzz.zip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::discardConsole();
    input.emplace("talmo-fuzz-central");
    compile(anyName, "$");
    compile(someNames, "^[a-m].*\\.t,/$");
    for (const talmo::ExpressionList* list : {&anyName, &someNames}) {
        addSearch(*list, true, false);
        addSearch(*list, false, false);
        addSearch(*list, false, true);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input->searchBothWays(data, size, searchAll);
    return 0;
}
