#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/report.h"
#include "archive/walker.h"
#include "cli/help.h"
#include "cli/settings.h"
#include "match/compiler.h"
#include "match/expression_list.h"
#include "path/file_name.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

std::string archiveName;

namespace {

// Lines of expression and list files are read in pieces of at most this many characters.
constexpr int LINE_PIECE = 127;

// Compiles one pattern text; a bad expression or a failed allocation ends the run.
void compilePatternText(const char* text) {
    switch (compileExpressionList(text)) {
        case ListOutcome::stored:
            return;
        case ListOutcome::badExpression:
            std::fprintf(console.err, "%s\n", compileErrorText[compileError]);
            printRegexHelp();
        case ListOutcome::noMemory:
            std::fputs("No memory for expression storage\n", console.err);
            endProcess(2);
    }
}

// Calls take for each cleaned line piece of the named text file, in file order; 0 when the
// file cannot be opened.
template <typename Take>
int forEachLinePieceOf(const char* name, Take take) {
    std::FILE* file = std::fopen(name, "r");
    if (file == nullptr) {
        return 0;
    }
    char piece[LINE_PIECE + 1];
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        trimLine(piece);
        take(piece);
    }
    std::fclose(file);
    return 1;
}

void compilePatternSource(const char* word) {
    if (word[0] != '#') {
        compilePatternText(word);
        return;
    }
    const int opened = forEachLinePieceOf(word + 1, [](const char* piece) {
        if (piece[0] != '\0') {
            compilePatternText(piece);
        }
    });
    if (!opened) {
        std::fprintf(console.err, "Cannot locate %s\n", word + 1);
        endProcess(1);
    }
}

void scanNamedArchive(const char* name) {
    archiveName = name;
    if (extensionOf(name) == nullptr) {
        archiveName += ".zip";
    }
    InputFile archive;
    if (archive.open(archiveName)) {
        scanArchive(archive, archiveName);
    }
}

void scanArchiveWord(const char* word) {
    if (word[0] != '@') {
        scanNamedArchive(word);
    } else if (!forEachLinePieceOf(word + 1, scanNamedArchive)) {
        std::fprintf(console.err, "Cannot open %s\n", word + 1);
    }
}

}  // namespace

void trimLine(char* line) {
    for (char* p = line; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) < 32) {
            *p = '\0';
            return;
        }
    }
}

int runTalmo(int argc, char** argv) {
    readSettings(argc, argv);
    resetReport();
    caretNotation = isTerminal(console.out);
    if (optionIndex < argc) {
        compilePatternSource(argv[optionIndex]);
        for (++optionIndex; optionIndex < argc; ++optionIndex) {
            scanArchiveWord(argv[optionIndex]);
        }
    }
    // A listing that could not be written (a full disk, a closed pipe) is no success.
    if (std::fflush(console.out) != 0 || std::ferror(console.out)) {
        std::fprintf(console.err, "talmo: cannot write the listing: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace talmo
