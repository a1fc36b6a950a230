#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "cli/archive_names.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/pattern_warnings.h"
#include "cli/text_lines.h"
#include "match/compiler.h"
#include "match/expression_list.h"
#include "match/extended_expression_list.h"
#include "path/url_name.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "printers/json_printer.h"
#include "search/search.h"
#include "sources/open_source.h"
#include "threads/search_threads.h"

namespace talmo {

namespace {

// Threads the default -j gives when URLs are named: remote archives wait on the network, so
// many transfers are in flight at once.
constexpr unsigned DEFAULT_REMOTE_THREADS = 32;

// Compiles one pattern text into the list; a bad expression or a failed allocation ends the
// run.
void compilePatternText(ExpressionList& expressions, const char* text) {
    const ListOutcome outcome = expressions.compile(text);
    if (outcome == ListOutcome::badExpression) {
        std::fprintf(console.err, "%s\n", compileErrorText[compileError]);
        endWithRegexHelp(2);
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
        endProcess(2);
    }
    if (compiled.outcome == ExtendedOutcome::unavailable) {
        std::fprintf(console.err, "talmo: %s\n", compiled.error.c_str());
        endProcess(2);
    }
    expressions.add(std::move(compiled.expression));
}

[[noreturn]] void endWithCannotLocate(const char* name) {
    std::fprintf(console.err, "Cannot locate %s\n", name);
    endProcess(2);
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
        cleanLine(line);
        take(line);
    });
}

// Says on standard error what in the pattern text looks like a mistake; the text is compiled
// as it stands all the same.
void warnAboutPatternText(const Settings& run, std::string_view text, bool caretOnErr) {
    ListingFormat shown(caretOnErr);
    for (const std::string& warning :
         patternWarnings(text, run.extendedSyntax != 0, run.invertMatch != 0)) {
        const std::string line(shown.displayedName(warning));
        std::fprintf(console.err, "talmo: warning: %s\n", line.c_str());
    }
}

// The default syntax: the word, or each line of a "#" file, holds comma-separated
// expressions.
std::unique_ptr<const NameSelection> compileDefaultSyntax(const Settings& run, const char* word,
                                                          LetterCase letterCase, bool caretOnErr) {
    auto expressions = std::make_unique<ExpressionList>(letterCase);
    const auto compileText = [&](const std::string& text) {
        warnAboutPatternText(run, text, caretOnErr);
        compilePatternText(*expressions, text.c_str());
    };
    if (word[0] != '#') {
        compileText(word);
    } else if (!forEachLineOf(word + 1, [&compileText](const std::string& line) {
                   if (!line.empty()) {
                       compileText(line);
                   }
               })) {
        endWithCannotLocate(word + 1);
    }
    return expressions;
}

// Extended expressions: the word is one, commas and all, and so is each line of a "#" file
// that is not empty, without its carriage return before the line end.
std::unique_ptr<const NameSelection> compileExtendedSyntax(const Settings& run, const char* word,
                                                           LetterCase letterCase, bool caretOnErr) {
    auto expressions = std::make_unique<ExtendedExpressionList>();
    const auto compileText = [&](const std::string& text) {
        warnAboutPatternText(run, text, caretOnErr);
        compileExtendedText(*expressions, text, letterCase, caretOnErr);
    };
    const auto compileLine = [&](std::string& line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            compileText(line);
        }
    };
    if (word[0] != '#') {
        compileText(word);
    } else if (!forEachWholeLineOf(word + 1, compileLine)) {
        endWithCannotLocate(word + 1);
    }
    return expressions;
}

// Every expression of the pattern source, in the syntax the options chose.
std::unique_ptr<const NameSelection> compilePatternSource(const Settings& run, const char* word,
                                                          CaretNotation caret) {
    const LetterCase letterCase = run.foldCase ? LetterCase::folded : LetterCase::exact;
    return run.extendedSyntax ? compileExtendedSyntax(run, word, letterCase, caret.err)
                              : compileDefaultSyntax(run, word, letterCase, caret.err);
}

// The search gathers the listing in a buffer of its own and hands it on 256 KiB at a time
// when standard output is no terminal; a stdio buffer behind it would only copy each piece
// once more, so the stream writes what it is given at once.
void leaveBufferingToTheListing() {
    // Before the first write to the stream, as setvbuf requires.
    std::setvbuf(console.out, nullptr, _IONBF, 0);
}

// How curl is told where the certificates to trust lie, as the curl tool reads it; the bytes
// fetched are counted in fetched.
RemoteOptions remoteOptionsFromEnvironment(std::atomic<std::uint64_t>& fetched) {
    RemoteOptions options;
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const char* value = environmentValue(variable);
        if (value != nullptr && value[0] != '\0' && options.caBundle.empty()) {
            options.caBundle = value;
        }
    }
    const char* directory = environmentValue("SSL_CERT_DIR");
    if (directory != nullptr) {
        options.caPath = directory;
    }
    options.fetched = &fetched;
    return options;
}

// Opens the archive the step names and searches it, or says why it could not be opened.
void searchOpened(Search& search, const ArchiveName& item, ArchiveFound found,
                  const RemoteOptions& remote) {
    const OpenedSource opened = openSource(item, remote);
    if (opened.source == nullptr) {
        search.reportCannotOpen(item.name, opened.name, opened.problem);
        return;
    }
    search.searchArchive(*opened.source, opened.name, found);
}

void searchStep(Search& search, const ArchiveName& item, const RemoteOptions& remote) {
    switch (item.kind) {
        case ArchiveName::Kind::named:
        case ArchiveName::Kind::remote:
            searchOpened(search, item, ArchiveFound::named, remote);
            return;
        case ArchiveName::Kind::belowDirectory:
            searchOpened(search, item, ArchiveFound::belowDirectory, remote);
            return;
        case ArchiveName::Kind::unreadableList:
            search.reportUnreadableList(item.name);
            return;
        case ArchiveName::Kind::unreadableInTree:
            search.reportTrouble(TroubleKind::unreadableTree, item.name, item.reason);
            return;
    }
}

bool namesUrl(const char* word) {
    return isRemoteArchiveName(word);
}

bool namesList(const char* word) {
    return word[0] == '@';
}

// How many threads search the archives. One for extraction, so that the unpacker's runs and
// their prompts come one at a time and in order, and one where a single archive is named;
// else -j's count. By default the machine's cores up to DEFAULT_SEARCH_THREADS, and
// DEFAULT_REMOTE_THREADS where URLs are named, or from the first URL that a list names on.
ThreadCounts searchThreadCounts(const Settings& run, char* const* first, char* const* last) {
    if (run.unzipMatches || !namesSeveralArchives(first, last, run.searchDirectories)) {
        return {1, 1};
    }
    if (run.searchThreads > 0) {
        const auto given = static_cast<unsigned>(run.searchThreads);
        return {given, given};
    }
    if (std::any_of(first, last, namesUrl)) {
        return {DEFAULT_REMOTE_THREADS, DEFAULT_REMOTE_THREADS};
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned local = cores == 0 ? 1 : std::min(cores, DEFAULT_SEARCH_THREADS);
    return {local, std::any_of(first, last, namesList) ? DEFAULT_REMOTE_THREADS : local};
}

// Whether the run shows its progress on standard error: it is a terminal, and URLs may be
// searched. Never while extracting, where the unpacker writes to the terminal too.
bool showsProgress(const Settings& run, char* const* first, char* const* last) {
    return !run.unzipMatches && isTerminal(console.err) &&
           (std::any_of(first, last, namesUrl) || std::any_of(first, last, namesList));
}

// Searches the archives that the words from first up to last name.
SearchTally searchArchiveWords(const Settings& run, const NameSelection& expressions,
                               CaretNotation caret, char* const* first, char* const* last) {
    ArchiveNames names(first, last, run.searchDirectories != 0);
    const SearchSetup setup{run, expressions, caret};
    RunProgress progress;
    const RemoteOptions remote = remoteOptionsFromEnvironment(progress.fetched);
    const SearchStep step = [&remote](Search& search, const ArchiveName& item) {
        searchStep(search, item, remote);
    };
    const ThreadCounts threads = searchThreadCounts(run, first, last);
    const bool progressLine = showsProgress(run, first, last);
    if (threads.atStart == 1 && threads.fromFirstRemote == 1 && !progressLine) {
        return searchInTurn(setup, names, step);
    }
    // The progress line is drawn where the ordered output erases it: on one thread too.
    return searchOnThreads(setup, names, step, threads, progressLine ? &progress : nullptr);
}

// grep's convention: 0 when a member was selected, 1 when none was, 2 on any trouble.
int exitStatusOf(const SearchTally& tally) {
    if (tally.trouble) {
        return 2;
    }
    return tally.selected ? 0 : 1;
}

}  // namespace

int runTalmo(int argc, char** argv) {
    readSettings(argc, argv);
    // A run without a pattern or without an archive is a mistake, never "nothing found"; a bad
    // pattern is said first.
    if (optionIndex >= argc) {
        endWithShortUsage("no archive named");
    }
    const CaretNotation caret{isTerminal(console.out) != 0, isTerminal(console.err) != 0};
    if (!caret.out) {
        leaveBufferingToTheListing();
    }
    const std::unique_ptr<const NameSelection> expressions =
        compilePatternSource(settings, argv[optionIndex], caret);
    if (optionIndex + 1 == argc) {
        endWithShortUsage("no archive named");
    }
    const SearchTally tally =
        searchArchiveWords(settings, *expressions, caret, argv + optionIndex + 1, argv + argc);
    const int status = exitStatusOf(tally);
    if (settings.jsonLines) {
        const std::string summary =
            jsonSummaryLine({tally.archives, tally.members, tally.troubles, status});
        std::fwrite(summary.data(), 1, summary.size(), console.out);
    }
    // A listing that could not be written (a full disk, a closed pipe) is no success.
    if (std::fflush(console.out) != 0 || std::ferror(console.out)) {
        std::fprintf(console.err, "talmo: cannot write the listing: %s\n", std::strerror(errno));
        return 2;
    }
    return status;
}

}  // namespace talmo
