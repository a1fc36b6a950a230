// Arbitrary bytes as an archive: searched as a plain archive with its inner archives (-N,
// within small limits) and as a self-extracting ".exe", through the local headers and through
// the central directory alone (-c), in every listing mode, with names selected, all selected
// and inverted, and with caret notation on and off; read from a file and from memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/byte_source.h"
#include "match/expression_list.h"
#include "platform/console.h"
#include "platform/platform.h"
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

// The input is kept in memory, reached by a path as the walker needs one.
int inputDescriptor = -1;
std::string inputPath;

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

// Inner archives are inflated to a few MiB at most, so that one input stays quick.
constexpr talmo::NestingLimits fuzzLimits{1 << 20, 4 << 20, 8};

// Searches the archive under the name, with the selection and the listing mode, through the
// local headers or, directoryOnly, through the central directory alone.
void searchOneWay(talmo::ByteSource& archive, const Naming& naming, const Selection& selection,
                  const Mode& mode, bool directoryOnly) {
    talmo::Settings settings;
    settings.invertMatch = selection.invertMatch;
    settings.fullListing = mode.fullListing;
    settings.zipNamesOnly = mode.zipNamesOnly;
    settings.entryNamesOnly = mode.entryNamesOnly;
    settings.zipAndEntryNames = mode.zipAndEntryNames;
    settings.verbose = mode.verbose;
    settings.searchInnerArchives = naming.innerArchives;
    settings.directoryOnly = directoryOnly ? 1 : 0;
    const talmo::CaretNotation caret{selection.caretNotation, selection.caretNotation};
    talmo::Search search(settings, *selection.list, caret, fuzzLimits);
    search.searchArchive(archive, naming.name);
}

// Searches the archive under each name, both ways, with each selection and listing mode.
void searchAllWays(talmo::ByteSource& archive) {
    for (const Naming& naming : namings) {
        for (const Selection& selection : selections) {
            for (const Mode& mode : modes) {
                searchOneWay(archive, naming, selection, mode, false);
                searchOneWay(archive, naming, selection, mode, true);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    inputDescriptor = memfd_create("talmo-fuzz-archive", 0);
    if (sink == nullptr || inputDescriptor < 0) {
        std::abort();
    }
    talmo::console.out = sink;
    talmo::console.err = sink;
    inputPath = "/proc/self/fd/" + std::to_string(inputDescriptor);
    compile(anyName, "$");
    compile(someNames, "^[a-m].*\\.t,/$");
    selections[0] = {&anyName, 0, false};
    selections[1] = {&someNames, 0, true};
    selections[2] = {&someNames, 1, false};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(inputDescriptor, 0) != 0 ||
        pwrite(inputDescriptor, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    talmo::InputFile archive;
    if (!archive.open(inputPath).opened()) {
        std::abort();
    }
    talmo::FileSource inFile(archive);
    searchAllWays(inFile);
    talmo::MemorySource inMemory(data, size);
    searchAllWays(inMemory);
    return 0;
}
