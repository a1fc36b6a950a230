#include "cli/options.h"

#include <cstdio>
#include <cstring>

#include "cli/help.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

Settings settings;
int optionIndex = 1;
const char* clusterPosition = nullptr;
const char* optionArgument = nullptr;

namespace {

// The scanner's way of saying the options are over.
int endOfOptions() {
    clusterPosition = nullptr;
    optionArgument = nullptr;
    return -1;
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
        optionArgument = nullptr;
        return '?';
    } else {
        optionArgument = argv[optionIndex];
        ++optionIndex;
    }
    clusterPosition = nullptr;
    return letter;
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

// The number of a -j argument: decimal digits alone, 1 to MAX_SEARCH_THREADS; else the
// option is bad. Without an argument, as from TALMO, 0: the default.
int searchThreadsOf(const char* argument) {
    if (argument == nullptr) {
        return 0;
    }
    int count = 0;
    for (const char* digit = argument; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || count > MAX_SEARCH_THREADS) {
            endWithLongUsage();
        }
        count = count * 10 + (*digit - '0');
    }
    if (count < 1 || count > MAX_SEARCH_THREADS) {
        endWithLongUsage();
    }
    return count;
}

// --help and --version answer on standard output and end the run at once.
void answerLongOption(const char* word) {
    const bool help = std::strcmp(word, "--help") == 0;
    if (!help && std::strcmp(word, "--version") != 0) {
        return;
    }
    help ? printOptionHelp() : printVersion();
    // A text that could not be written (a full disk) is no answer.
    endProcess(std::fflush(console.out) == 0 && !std::ferror(console.out) ? 0 : 2);
}

// The environment variable holds bare letters: no prefix, no blanks, no arguments.
void applyEnvironmentLetters() {
    const char* letters = environmentValue("TALMO");
    if (letters == nullptr) {
        return;
    }
    for (; *letters != '\0'; ++letters) {
        applyOption(static_cast<unsigned char>(*letters));
    }
}

}  // namespace

void resetSettings() {
    settings = Settings{};
    optionIndex = 1;
    clusterPosition = nullptr;
    optionArgument = nullptr;
}

void readSettings(int argc, char** argv) {
    resetSettings();
    if (argc <= 1) {
        printBanner();
        endProcess(1);
    }
    answerLongOption(argv[1]);
    if (const char* path = environmentValue("PATH")) {
        settings.programPath = path;
    }
    applyEnvironmentLetters();
    for (int letter = nextOption(argc, argv, OPTION_LETTERS); letter != -1;
         letter = nextOption(argc, argv, OPTION_LETTERS)) {
        applyOption(letter);
    }
    if (!settings.zipNamesOnly && !settings.entryNamesOnly && !settings.zipAndEntryNames &&
        !settings.zipAndEntryPaths) {
        settings.fullListing = 1;
    }
}

int nextOption(int argc, char** argv, const char* letters) {
    if (optionIndex >= argc) {
        return endOfOptions();
    }
    if (clusterPosition == nullptr) {
        const char* word = argv[optionIndex];
        if (word[0] != '-') {
            return endOfOptions();
        }
        if (std::strcmp(word, "--json") == 0) {
            settings.jsonLines = 1;
            ++optionIndex;
            return nextOption(argc, argv, letters);
        }
        if (word[1] == '-') {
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
        optionArgument = nullptr;
        return '?';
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
    switch (letter) {
        case 'l':
            selectListingMode(&Settings::fullListing);
            break;
        case 'z':
            selectListingMode(&Settings::zipNamesOnly);
            break;
        case 'f':
            selectListingMode(&Settings::entryNamesOnly);
            break;
        case 'n':
            selectListingMode(&Settings::zipAndEntryNames);
            break;
        case 'p':
            selectListingMode(&Settings::zipAndEntryPaths);
            break;
        case 'i':
            turnOver(settings.invertMatch);
            break;
        case 'v':
            turnOver(settings.verbose);
            break;
        case '2':
            turnOver(settings.sfxVersion092);
            break;
        case '1':
            turnOver(settings.sfxVersion102);
            break;
        case 'C':
            turnOver(settings.foldCase);
            break;
        case 'E':
            turnOver(settings.extendedSyntax);
            break;
        case '0':
            turnOver(settings.nulEndedLines);
            break;
        case 'u':
            settings.unzipPath = optionArgument != nullptr ? optionArgument : "";
            settings.unzipMatches = 1;
            break;
        case 'a':
            settings.askBeforeUnzip = 1;
            break;
        case 'r':
            turnOver(settings.searchDirectories);
            break;
        case 'N':
            turnOver(settings.searchInnerArchives);
            break;
        case 'c':
            turnOver(settings.directoryOnly);
            break;
        case 'j':
            settings.searchThreads = searchThreadsOf(optionArgument);
            break;
        case 'h':
            endWithRegexHelp();
        default:
            endWithLongUsage();
    }
}

}  // namespace talmo
