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
#include "platform/directory_tree.h"
#include "platform/platform.h"
#include "search/search.h"

namespace talmo {

namespace {

// What went wrong in the run outside any archive's search: a list file that could not be read.
struct DriverTrouble {
    bool seen = false;
};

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
        const std::string shownText(shown.displayedName(text));
        const std::string shownError(shown.displayedName(compiled.error));
        std::fprintf(console.err, "talmo: bad expression \"%s\": %s\n", shownText.c_str(),
                     shownError.c_str());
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

// Calls take for each line of the named text file, whole whatever its length and without its
// line end, in file order; false when the file cannot be opened or read (a directory, an I/O
// error).
template <typename Take>
bool forEachWholeLineOf(const char* name, Take take) {
    std::FILE* file = openTextFile(name);
    if (file == nullptr) {
        return false;
    }
    std::string line;
    while (readTextLine(file, line)) {
        take(line);
    }
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// forEachWholeLineOf with each line cleaned: cut at its first control character.
template <typename Take>
bool forEachLineOf(const char* name, Take take) {
    return forEachWholeLineOf(name, [&take](std::string& line) {
        trimLine(line.data());
        line.resize(std::strlen(line.c_str()));
        take(line);
    });
}

// The default syntax: the word, or each line of a "#" file, holds comma-separated
// expressions.
std::unique_ptr<const NameSelection> compileDefaultSyntax(const char* word, LetterCase letterCase) {
    auto expressions = std::make_unique<ExpressionList>(letterCase);
    if (word[0] != '#') {
        compilePatternText(*expressions, word);
    } else if (!forEachLineOf(word + 1, [&expressions](const std::string& line) {
                   if (!line.empty()) {
                       compilePatternText(*expressions, line.c_str());
                   }
               })) {
        endWithCannotLocate(word + 1);
    }
    return expressions;
}

// Extended expressions: the word is one, commas and all, and so is each line of a "#" file
// that is not empty, without its carriage return before the line end.
std::unique_ptr<const NameSelection> compileExtendedSyntax(const char* word, LetterCase letterCase,
                                                           bool caretOnErr) {
    auto expressions = std::make_unique<ExtendedExpressionList>();
    const auto compileLine = [&](std::string& line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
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

// The search gathers the listing in a buffer of its own and hands it on 256 KiB at a time
// when standard output is no terminal; a stdio buffer behind it would only copy each piece
// once more, so the stream writes what it is given at once.
void leaveBufferingToTheListing() {
    // Before the first write to the stream, as setvbuf requires.
    std::setvbuf(console.out, nullptr, _IONBF, 0);
}

// Opens the archive of that name: a name without an extension is the name of a ".zip" file
// first, and of itself when that cannot be opened (a jar behind a script, /dev/stdin). Gives
// the name it opened, or reports the trouble and gives an empty name.
std::string openArchive(Search& search, InputFile& archive, const std::string& name) {
    if (extensionOf(name.c_str()) != nullptr) {
        const OpenOutcome outcome = archive.open(name);
        if (!outcome.opened()) {
            search.reportTrouble(name, openProblemText(outcome));
            return {};
        }
        return name;
    }
    const std::string withZip = name + ".zip";
    const OpenOutcome zipOutcome = archive.open(withZip);
    if (zipOutcome.opened()) {
        return withZip;
    }
    const OpenOutcome bareOutcome = archive.open(name);
    if (bareOutcome.opened()) {
        return name;
    }
    // The reason that says most: that of the name that is there, if one is.
    const OpenOutcome& said = zipOutcome.problem == OpenProblem::missing ? bareOutcome : zipOutcome;
    search.reportTrouble(withZip + " or " + name, openProblemText(said));
    return {};
}

// Searches each regular file below a directory named as an archive (-r), named by its path as
// found, as it is; a directory that cannot be read is reported and the walk goes on.
class TreeSearch final : public DirectoryTreeSink {
  public:
    explicit TreeSearch(Search& search) : owner(search) {}

    void file(const std::string& path) override {
        InputFile archive;
        const OpenOutcome outcome = archive.open(path);
        if (!outcome.opened()) {
            owner.reportTrouble(path, openProblemText(outcome));
            return;
        }
        FileSource source(archive);
        owner.searchArchive(source, path, ArchiveFound::belowDirectory);
    }
    void unreadable(const std::string& path, const std::string& reason) override {
        owner.reportTrouble(path, reason);
    }

  private:
    Search& owner;
};

// With -r, a name that names a directory as given, before any ".zip" is tried, is the tree
// below it.
void searchNamedArchive(Search& search, const std::string& name) {
    if (settings.searchDirectories && isDirectory(name)) {
        TreeSearch tree(search);
        walkDirectoryTree(name, tree);
        return;
    }
    InputFile archive;
    const std::string opened = openArchive(search, archive, name);
    if (!opened.empty()) {
        FileSource source(archive);
        search.searchArchive(source, opened);
    }
}

void searchArchiveWord(Search& search, DriverTrouble& trouble, const char* word) {
    if (word[0] != '@') {
        searchNamedArchive(search, word);
        return;
    }
    // A line that cleaning leaves empty names no archive.
    const bool read = forEachLineOf(word + 1, [&search](const std::string& line) {
        if (!line.empty()) {
            searchNamedArchive(search, line);
        }
    });
    if (!read) {
        std::fprintf(console.err, "Cannot open %s\n", word + 1);
        trouble.seen = true;
    }
}

// grep's convention: 0 when a member was selected, 1 when none was, 2 on any trouble.
int exitStatusOf(const SearchTally& tally, const DriverTrouble& trouble) {
    if (tally.trouble || trouble.seen) {
        return 2;
    }
    return tally.selected ? 0 : 1;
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
    SearchTally tally;
    DriverTrouble trouble;
    if (optionIndex < argc) {
        const std::unique_ptr<const NameSelection> expressions =
            compilePatternSource(settings, argv[optionIndex], caret);
        Search search(settings, *expressions, caret);
        for (++optionIndex; optionIndex < argc; ++optionIndex) {
            searchArchiveWord(search, trouble, argv[optionIndex]);
        }
        tally = search.tally();
    }
    // A listing that could not be written (a full disk, a closed pipe) is no success.
    if (std::fflush(console.out) != 0 || std::ferror(console.out)) {
        std::fprintf(console.err, "talmo: cannot write the listing: %s\n", std::strerror(errno));
        return 2;
    }
    return exitStatusOf(tally, trouble);
}

}  // namespace talmo
