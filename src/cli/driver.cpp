#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <string>

#include "archive/byte_source.h"
#include "cli/help.h"
#include "cli/options.h"
#include "match/compiler.h"
#include "match/expression_list.h"
#include "path/file_name.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace talmo {

namespace {

// Lines of expression and list files are read in pieces of at most this many characters.
constexpr int LINE_PIECE = 127;

// Compiles one pattern text into the list; a bad expression or a failed allocation ends the
// run.
void compilePatternText(ExpressionList& expressions, const char* text) {
    const ListOutcome outcome = expressions.compile(text);
    if (outcome == ListOutcome::badExpression) {
        std::fprintf(console.err, "%s\n", compileErrorText[compileError]);
        endWithRegexHelp();
    }
    if (outcome == ListOutcome::noMemory) {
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

void compilePatternSource(ExpressionList& expressions, const char* word) {
    if (word[0] != '#') {
        compilePatternText(expressions, word);
        return;
    }
    const int opened = forEachLinePieceOf(word + 1, [&expressions](const char* piece) {
        if (piece[0] != '\0') {
            compilePatternText(expressions, piece);
        }
    });
    if (!opened) {
        std::fprintf(console.err, "Cannot locate %s\n", word + 1);
        endProcess(1);
    }
}

// The search gathers the listing in a buffer of its own and hands it on 256 KiB at a time
// when standard output is no terminal; a stdio buffer behind it would only copy each piece
// once more, so the stream writes what it is given at once.
void leaveBufferingToTheListing() {
    // Before the first write to the stream, as setvbuf requires.
    std::setvbuf(console.out, nullptr, _IONBF, 0);
}

// A name without an extension is the name of a ".zip" file.
void searchNamedArchive(Search& search, const char* name) {
    std::string archiveName = name;
    if (extensionOf(name) == nullptr) {
        archiveName += ".zip";
    }
    InputFile archive;
    if (archive.open(archiveName)) {
        FileSource source(archive);
        search.searchArchive(source, archiveName);
    }
}

void searchArchiveWord(Search& search, const char* word) {
    if (word[0] != '@') {
        searchNamedArchive(search, word);
    } else if (!forEachLinePieceOf(
                   word + 1, [&search](const char* name) { searchNamedArchive(search, name); })) {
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
    const CaretNotation caret{isTerminal(console.out) != 0, isTerminal(console.err) != 0};
    if (!caret.out) {
        leaveBufferingToTheListing();
    }
    if (optionIndex < argc) {
        ExpressionList expressions;
        compilePatternSource(expressions, argv[optionIndex]);
        Search search(settings, expressions, caret);
        for (++optionIndex; optionIndex < argc; ++optionIndex) {
            searchArchiveWord(search, argv[optionIndex]);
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
