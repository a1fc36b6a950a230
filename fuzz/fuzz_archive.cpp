// Arbitrary bytes as an archive: walked by scanArchive as a plain archive and as a
// self-extracting ".exe", in every listing mode, with names selected, all selected and
// inverted, and with caret notation on and off.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/report.h"
#include "archive/walker.h"
#include "cli/settings.h"
#include "match/expression_list.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

using talmo::settings;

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
    talmo::ExpressionEntry* list;
    std::int16_t invertMatch;
    int caretNotation;
};

Selection selections[3];

// The input is kept in memory, reached by a path as the walker needs one.
int inputDescriptor = -1;
std::string inputPath;

// A list of its own for the pattern; the list in use is switched by pointer.
talmo::ExpressionEntry* compiledList(const char* pattern) {
    talmo::expressionList = nullptr;
    if (talmo::compileExpressionList(pattern) != talmo::ListOutcome::stored) {
        std::abort();
    }
    return talmo::expressionList;
}

// Walks the archive under each name, selection and listing mode.
void walkAllWays(talmo::InputFile& archive) {
    for (const char* name : {"fuzz.zip", "fuzz.exe"}) {
        for (const Selection& selection : selections) {
            for (const Mode& mode : modes) {
                talmo::resetReport();
                talmo::caretNotation = selection.caretNotation;
                talmo::expressionList = selection.list;
                settings.invertMatch = selection.invertMatch;
                settings.fullListing = mode.fullListing;
                settings.zipNamesOnly = mode.zipNamesOnly;
                settings.entryNamesOnly = mode.entryNamesOnly;
                settings.zipAndEntryNames = mode.zipAndEntryNames;
                settings.verbose = mode.verbose;
                talmo::scanArchive(archive, name);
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
    talmo::resetSettings();
    selections[0] = {compiledList("$"), 0, 0};
    selections[1] = {compiledList("^[a-m].*\\.t,/$"), 0, 1};
    selections[2] = {selections[1].list, 1, 0};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(inputDescriptor, 0) != 0 ||
        pwrite(inputDescriptor, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    talmo::InputFile archive;
    if (!archive.open(inputPath)) {
        std::abort();
    }
    walkAllWays(archive);
    return 0;
}
