#include "cli/options.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "cli/help.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/nesting.h"

namespace talmo {

Settings settings;
int optionIndex = 1;
const char* clusterPosition = nullptr;
const char* optionArgument = nullptr;
std::string optionProblem;

namespace {

// The long option that nextOption last answered; null after a letter.
const LongOption* scannedLongOption = nullptr;

constexpr LongOption LONG_OPTIONS[] = {
    {"full", 'l', nullptr, "full listing: archive, member, size, date, time"},
    {"files-with-matches", 'z', nullptr, "list each archive with a selected member, once"},
    {"member-names", 'f', nullptr, "list only member names"},
    {"short-names", 'n', nullptr, "list archive base name and extension, and member"},
    {"paths", 'p', nullptr, "list ARCHIVE:MEMBER, one line per member"},
    {"verbose", 'v', nullptr, "add size, date and time to -f, -n, -p and -a"},
    {"invert-match", 'i', nullptr, "select the members that match no expression"},
    {"ignore-case", 'C', nullptr, "letters match without regard to case"},
    {"extended-regexp", 'E', nullptr, "the pattern is one extended expression (RE2)"},
    {"null", '0', nullptr, "end each listing line with a NUL byte"},
    {"offset-092", '2', nullptr, "enter .exe archives at the offset of version 0.92"},
    {"offset-102", '1', nullptr, "enter .exe archives at the offset of version 1.02"},
    {"central-directory", 'c', nullptr, "list from the central directory alone"},
    {"recursive", 'r', nullptr, "search every file below a directory named"},
    {"nested", 'N', nullptr, "search archives inside archives, 8 levels deep"},
    {"jobs", 'j', "N", "search N archives at once, 1 to 64"},
    {"extract", 'u', "DIR", "hand each selected member to pkunzip.exe for DIR"},
    {"ask", 'a', nullptr, "with -u, ask before each member"},
    {"syntax-help", 'h', nullptr, "show the syntax of the expressions"},
    {"json", JSON_OPTION, nullptr, "write JSON Lines: members, troubles, a summary"},
    {"help", HELP_OPTION, nullptr, "show this help"},
    {"version", VERSION_OPTION, nullptr, "show the version"},
};

// The table's summaries of -N and -j name these limits.
static_assert(NestingLimits{}.depth == 8, "--nested says 8 levels deep");
static_assert(MAX_SEARCH_THREADS == 64, "--jobs says 1 to 64");

// A letter that turns its flag over; a listing mode turns the other four off as well.
struct TurnedOverLetter {
    char letter;
    std::int16_t Settings::*flag;
    bool listingMode;
};

constexpr TurnedOverLetter TURNED_OVER_LETTERS[] = {
    {'l', &Settings::fullListing, true},        {'z', &Settings::zipNamesOnly, true},
    {'f', &Settings::entryNamesOnly, true},     {'n', &Settings::zipAndEntryNames, true},
    {'p', &Settings::zipAndEntryPaths, true},   {'i', &Settings::invertMatch, false},
    {'v', &Settings::verbose, false},           {'2', &Settings::sfxVersion092, false},
    {'1', &Settings::sfxVersion102, false},     {'C', &Settings::foldCase, false},
    {'E', &Settings::extendedSyntax, false},    {'0', &Settings::nulEndedLines, false},
    {'r', &Settings::searchDirectories, false}, {'N', &Settings::searchInnerArchives, false},
    {'c', &Settings::directoryOnly, false},
};

// The row of a letter that turns its flag over, or null.
const TurnedOverLetter* turnedOverLetterOf(int letter) {
    for (const TurnedOverLetter& row : TURNED_OVER_LETTERS) {
        if (static_cast<unsigned char>(row.letter) == letter) {
            return &row;
        }
    }
    return nullptr;
}

// The scanner's way of saying the options are over.
int endOfOptions() {
    clusterPosition = nullptr;
    optionArgument = nullptr;
    return -1;
}

// The scanner's way of saying the option is bad, and why.
int badOption(std::string problem) {
    optionProblem = std::move(problem);
    optionArgument = nullptr;
    scannedLongOption = nullptr;
    return '?';
}

// 1 when the letter found at this place in the set is marked as taking an argument.
int takesArgument(const char* letterInSet) {
    return letterInSet[1] == ':' ? 1 : 0;
}

// Hands the letter's argument over: the rest of its word, else the whole next word.
int readOptionArgument(int argc, char** argv, int letter) {
    ++optionIndex;
    if (*clusterPosition != '\0') {
        optionArgument = clusterPosition;
    } else if (optionIndex >= argc) {
        return badOption(std::string("option -") + static_cast<char>(letter) +
                         " requires an argument");
    } else {
        optionArgument = argv[optionIndex];
        ++optionIndex;
    }
    clusterPosition = nullptr;
    return letter;
}

// The long option that name spells or alone begins, as getopt_long finds it; null, with
// optionProblem saying why, when there is none or more than one.
const LongOption* findLongOption(std::string_view name) {
    const LongOption* found = nullptr;
    std::string candidates;
    int count = 0;
    for (const LongOption& option : LONG_OPTIONS) {
        const std::string_view full(option.name);
        if (full == name) {
            return &option;
        }
        if (!name.empty() && full.starts_with(name)) {
            found = &option;
            candidates += (count++ == 0 ? " --" : ", --") + std::string(full);
        }
    }
    if (count == 1) {
        return found;
    }
    const std::string spelled = "--" + std::string(name);
    optionProblem = count == 0 ? "unknown option " + spelled
                               : "option " + spelled + " is ambiguous:" + candidates;
    return nullptr;
}

// The word "--NAME", "--NAME=VALUE" or "--NAME VALUE" at optionIndex: the option's code.
int readLongOption(int argc, char** argv) {
    const char* name = argv[optionIndex++] + 2;
    const char* equals = std::strchr(name, '=');
    const std::string_view spelled(
        name, equals != nullptr ? static_cast<std::size_t>(equals - name) : std::strlen(name));
    const LongOption* option = findLongOption(spelled);
    if (option == nullptr) {
        // "--=x" names no option at all: the word says more than its empty name.
        return badOption(spelled.empty() ? std::string("unknown option --") + name : optionProblem);
    }
    const std::string shown = std::string("option --") + option->name;
    if (option->value == nullptr) {
        if (equals != nullptr) {
            return badOption(shown + " takes no argument");
        }
        optionArgument = nullptr;
    } else if (equals != nullptr) {
        optionArgument = equals + 1;
    } else if (optionIndex < argc) {
        optionArgument = argv[optionIndex++];
    } else {
        return badOption(shown + " requires an argument");
    }
    scannedLongOption = option;
    return option->code;
}

// The one listing mode a letter selects: it turns over and the other four go off.
void selectListingMode(std::int16_t Settings::*mode) {
    const std::int16_t before = settings.*mode;
    settings.fullListing = 0;
    settings.zipNamesOnly = 0;
    settings.entryNamesOnly = 0;
    settings.zipAndEntryNames = 0;
    settings.zipAndEntryPaths = 0;
    settings.*mode = before ? 0 : 1;
}

// Makes a 0 flag 1 and a 1 flag 0.
void turnOver(std::int16_t& flag) {
    flag = flag ? 0 : 1;
}

[[noreturn]] void endWithBadCount(const char* argument) {
    endWithBadOption("-j (--jobs) takes a count from 1 to " + std::to_string(MAX_SEARCH_THREADS) +
                     ", not \"" + argument + "\"");
}

// The number of a -j argument: decimal digits alone, 1 to MAX_SEARCH_THREADS; else the
// option is bad. Without an argument, as from TALMO, 0: the default.
int searchThreadsOf(const char* argument) {
    if (argument == nullptr) {
        return 0;
    }
    int count = 0;
    for (const char* digit = argument; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || count > MAX_SEARCH_THREADS) {
            endWithBadCount(argument);
        }
        count = count * 10 + (*digit - '0');
    }
    if (count < 1 || count > MAX_SEARCH_THREADS) {
        endWithBadCount(argument);
    }
    return count;
}

// --help and --version answer on standard output and end the run at once.
[[noreturn]] void answer(int code) {
    code == HELP_OPTION ? printOptionHelp(longOptions()) : printVersion();
    // A text that could not be written (a full disk) is no answer.
    endProcess(std::fflush(console.out) == 0 && !std::ferror(console.out) ? 0 : 2);
}

// A first word that names --help or --version is answered before TALMO is looked at, so that
// bad letters there do not hide the help.
void answerFirstWord(const char* word) {
    if (word[0] != '-' || word[1] != '-' || std::strchr(word, '=') != nullptr) {
        return;
    }
    const LongOption* option = findLongOption(word + 2);
    if (option != nullptr && (option->code == HELP_OPTION || option->code == VERSION_OPTION)) {
        answer(option->code);
    }
    optionProblem.clear();
}

// Whether the character is a letter of the set, which TALMO may hold bare.
bool isOptionLetter(char letter) {
    return letter != ':' && letter != '\0' && std::strchr(OPTION_LETTERS, letter) != nullptr;
}

// The environment variable holds bare letters: no prefix, no blanks, no arguments.
void applyEnvironmentLetters() {
    const char* letters = environmentValue("TALMO");
    if (letters == nullptr) {
        return;
    }
    for (; *letters != '\0'; ++letters) {
        if (!isOptionLetter(*letters)) {
            endWithBadOption(std::string("unknown option ") + *letters + " in TALMO");
        }
        applyOption(static_cast<unsigned char>(*letters));
    }
}

}  // namespace

void resetSettings() {
    settings = Settings{};
    optionIndex = 1;
    clusterPosition = nullptr;
    optionArgument = nullptr;
    optionProblem.clear();
    scannedLongOption = nullptr;
}

std::span<const LongOption> longOptions() {
    return LONG_OPTIONS;
}

void readSettings(int argc, char** argv) {
    resetSettings();
    if (argc <= 1) {
        printBanner();
        endProcess(2);
    }
    answerFirstWord(argv[1]);
    if (const char* path = environmentValue("PATH")) {
        settings.programPath = path;
    }
    applyEnvironmentLetters();
    for (int code = nextOption(argc, argv, OPTION_LETTERS); code != -1;
         code = nextOption(argc, argv, OPTION_LETTERS)) {
        if (code == '?') {
            endWithBadOption(optionProblem);
        }
        scannedLongOption != nullptr ? applyLongOption(code) : applyOption(code);
    }
    if (!settings.zipNamesOnly && !settings.entryNamesOnly && !settings.zipAndEntryNames &&
        !settings.zipAndEntryPaths) {
        settings.fullListing = 1;
    }
}

int nextOption(int argc, char** argv, const char* letters) {
    scannedLongOption = nullptr;
    if (optionIndex >= argc) {
        return endOfOptions();
    }
    if (clusterPosition == nullptr) {
        const char* word = argv[optionIndex];
        if (word[0] != '-') {
            return endOfOptions();
        }
        if (word[1] == '-') {
            if (word[2] != '\0') {
                return readLongOption(argc, argv);
            }
            ++optionIndex;
            return endOfOptions();
        }
        clusterPosition = word + 1;
    }
    const char letter = *clusterPosition++;
    if (letter == '\0') {
        ++optionIndex;
        return endOfOptions();
    }
    const char* letterInSet = letter == ':' ? nullptr : std::strchr(letters, letter);
    if (letterInSet == nullptr) {
        return badOption(std::string("unknown option -") + letter);
    }
    const int code = static_cast<unsigned char>(letter);
    if (takesArgument(letterInSet)) {
        return readOptionArgument(argc, argv, code);
    }
    if (*clusterPosition == '\0') {
        ++optionIndex;
        clusterPosition = nullptr;
    }
    optionArgument = nullptr;
    return code;
}

void applyOption(int letter) {
    if (const TurnedOverLetter* row = turnedOverLetterOf(letter)) {
        row->listingMode ? selectListingMode(row->flag) : turnOver(settings.*row->flag);
        return;
    }
    switch (letter) {
        case 'u':
            settings.unzipPath = optionArgument != nullptr ? optionArgument : "";
            settings.unzipMatches = 1;
            return;
        case 'a':
            settings.askBeforeUnzip = 1;
            return;
        case 'j':
            settings.searchThreads = searchThreadsOf(optionArgument);
            return;
        case 'h':
            endWithRegexHelp(1);
        default:
            endWithBadOption(std::string("unknown option -") + static_cast<char>(letter));
    }
}

void applyLongOption(int code) {
    if (code == HELP_OPTION || code == VERSION_OPTION) {
        answer(code);
    }
    if (code == JSON_OPTION) {
        settings.jsonLines = 1;
        return;
    }
    const TurnedOverLetter* row = turnedOverLetterOf(code);
    if (row == nullptr || settings.*row->flag == 0) {
        applyOption(code);
    }
}

}  // namespace talmo
