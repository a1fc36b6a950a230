// Arbitrary bytes as an archive: searched as a plain archive with its inner archives (-N,
// within small limits) and as a self-extracting ".exe", through the local headers and through
// the central directory alone (-c), in every listing mode, with names selected, all selected
// and inverted, and with caret notation on and off; read from a file and from memory.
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

// The listing modes as option letters set them.
struct Mode {
    std::int16_t fullListing;
    std::int16_t zipNamesOnly;
    std::int16_t entryNamesOnly;
    std::int16_t zipAndEntryNames;
    std::int16_t verbose;
};

constexpr Mode modes[] = {
    {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
    {0, 0, 1, 0, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 1},
};

// An expression list and how a walk uses it.
struct Selection {
    const talmo::ExpressionList* list;
    std::int16_t invertMatch;
    bool caretNotation;
};

talmo::ExpressionList anyName;
talmo::ExpressionList someNames;
Selection selections[3];

std::optional<fuzzing::InputInAFile> input;

void compile(talmo::ExpressionList& list, const char* pattern) {
    if (list.compile(pattern) != talmo::ListOutcome::stored) {
        std::abort();
    }
}

// A name the archive is searched under, and whether its inner archives are searched too.
struct Naming {
    const char* name;
    std::int16_t innerArchives;
};

constexpr Naming namings[] = {{"fuzz.zip", 1}, {"fuzz.exe", 0}};

// Inner archives are inflated to a few hundred KiB at most: enough to pass the limits with a
// small bomb, and each input stays quick.
constexpr talmo::NestingLimits fuzzLimits{64 << 10, 256 << 10, 8};

// One way of searching an input: its settings and a search made once and kept, as a run keeps
// its search for every archive, so that its buffers are not allocated again for each input.
struct Way {
    talmo::Settings settings;
    const char* name = nullptr;
    std::unique_ptr<talmo::Search> search;
};

std::vector<std::unique_ptr<Way>> ways;

// A way to search under the name, with the selection and the listing mode, through the local
// headers or, directoryOnly, through the central directory alone.
std::unique_ptr<Way> wayOf(const Naming& naming, const Selection& selection, const Mode& mode,
                           bool directoryOnly) {
    auto way = std::make_unique<Way>();
    talmo::Settings& settings = way->settings;
    settings.invertMatch = selection.invertMatch;
    settings.fullListing = mode.fullListing;
    settings.zipNamesOnly = mode.zipNamesOnly;
    settings.entryNamesOnly = mode.entryNamesOnly;
    settings.zipAndEntryNames = mode.zipAndEntryNames;
    settings.verbose = mode.verbose;
    settings.searchInnerArchives = naming.innerArchives;
    settings.directoryOnly = directoryOnly ? 1 : 0;
    const talmo::CaretNotation caret{selection.caretNotation, selection.caretNotation};
    way->name = naming.name;
    way->search = std::make_unique<talmo::Search>(settings, *selection.list, caret, fuzzLimits);
    return way;
}

// Each name, both ways, with each selection and listing mode.
void makeWays() {
    for (const Naming& naming : namings) {
        for (const Selection& selection : selections) {
            for (const Mode& mode : modes) {
                ways.push_back(wayOf(naming, selection, mode, false));
                ways.push_back(wayOf(naming, selection, mode, true));
            }
        }
    }
}

void searchAllWays(talmo::ByteSource& archive) {
    for (const std::unique_ptr<Way>& way : ways) {
        way->search->searchArchive(archive, way->name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::discardConsole();
    input.emplace("talmo-fuzz-archive");
    compile(anyName, "$");
    compile(someNames, "^[a-m].*\\.t,/$");
    selections[0] = {&anyName, 0, false};
    selections[1] = {&someNames, 0, true};
    selections[2] = {&someNames, 1, false};
    makeWays();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    input->searchBothWays(data, size, searchAllWays);
    return 0;
}
