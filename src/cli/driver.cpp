#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>
#include <string>
#include <utility>

#include "archive/byte_source.h"
#include "cli/help.h"
#include "cli/options.h"
#include "match/compiler.h"
#include "match/expression_list.h"
#include "match/extended_expression_list.h"
#include "path/file_name.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/search.h"

namespace talmo {

namespace {

// Lines of expression and list files are read in pieces of at most this many characters.
constexpr int LINE_PIECE = 127;
// The listing's buffer when it goes to a file or a pipe: a write per 64 KiB, not per 4 KiB.
constexpr std::size_t LISTING_BUFFER = 64 * 1024;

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

// Adds one extended expression to the list; a bad one, or a build without RE2, ends the run
// without the tutorial, which is about the other syntax.
void compileExtendedText(ExtendedExpressionList& expressions, const std::string& text,
                         LetterCase letterCase, bool caretOnErr) {
    ExtendedCompilation compiled = compileExtendedExpression(text, letterCase);
    if (compiled.outcome == ExtendedOutcome::badExpression) {
        // RE2's reason quotes the text, so both are shown as the stream shows names.
        ListingFormat shown(caretOnErr);
        const std::string shownText = shown.displayedName(text);
        std::fprintf(console.err, "talmo: bad expression \"%s\": %s\n", shownText.c_str(),
                     shown.displayedName(compiled.error).c_str());
        endProcess(1);
    }
    if (compiled.outcome == ExtendedOutcome::unavailable) {
        std::fprintf(console.err, "talmo: %s\n", compiled.error.c_str());
        endProcess(1);
    }
    expressions.add(std::move(compiled.expression));
}

[[noreturn]] void endWithCannotLocate(const char* name) {
    std::fprintf(console.err, "Cannot locate %s\n", name);
    endProcess(1);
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

// Calls take for each whole line of the named text file, without its "\n" or "\r\n", in file
// order; 0 when the file cannot be opened.
template <typename Take>
int forEachWholeLineOf(const char* name, Take take) {
    std::FILE* file = std::fopen(name, "r");
    if (file == nullptr) {
        return 0;
    }
    std::string line;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        take(line);
        line.clear();
    }
    if (!line.empty()) {
        take(line);
    }
    std::fclose(file);
    return 1;
}

// The default syntax: the word, or each line piece of a "#" file, holds comma-separated
// expressions.
std::unique_ptr<const NameSelection> compileDefaultSyntax(const char* word, LetterCase letterCase) {
    auto expressions = std::make_unique<ExpressionList>(letterCase);
    if (word[0] != '#') {
        compilePatternText(*expressions, word);
    } else if (!forEachLinePieceOf(word + 1, [&expressions](const char* piece) {
                   if (piece[0] != '\0') {
                       compilePatternText(*expressions, piece);
                   }
               })) {
        endWithCannotLocate(word + 1);
    }
    return expressions;
}

// Extended expressions: the word is one, commas and all, and so is each line of a "#" file
// that is not empty.
std::unique_ptr<const NameSelection> compileExtendedSyntax(const char* word, LetterCase letterCase,
                                                           bool caretOnErr) {
    auto expressions = std::make_unique<ExtendedExpressionList>();
    const auto compileLine = [&](const std::string& line) {
        if (!line.empty()) {
            compileExtendedText(*expressions, line, letterCase, caretOnErr);
        }
    };
    if (word[0] != '#') {
        compileExtendedText(*expressions, word, letterCase, caretOnErr);
    } else if (!forEachWholeLineOf(word + 1, compileLine)) {
        endWithCannotLocate(word + 1);
    }
    return expressions;
}

// Every expression of the pattern source, in the syntax the options chose.
std::unique_ptr<const NameSelection> compilePatternSource(const Settings& run, const char* word,
                                                          CaretNotation caret) {
    const LetterCase letterCase = run.foldCase ? LetterCase::folded : LetterCase::exact;
    return run.extendedSyntax ? compileExtendedSyntax(word, letterCase, caret.err)
                              : compileDefaultSyntax(word, letterCase);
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
        // Before the first write to the stream, as setvbuf requires.
        std::setvbuf(console.out, nullptr, _IOFBF, LISTING_BUFFER);
    }
    if (optionIndex < argc) {
        const std::unique_ptr<const NameSelection> expressions =
            compilePatternSource(settings, argv[optionIndex], caret);
        Search search(settings, *expressions, caret);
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
