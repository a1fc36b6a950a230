// The settings of a run, filled once from the environment variable TALMO and the options.
#pragma once

#include <cstdint>
#include <string>

namespace talmo {

// One flag per option letter; exactly one of the four listing modes is on after readSettings.
struct Settings {
    std::int16_t fullListing = 1;       // l
    std::int16_t zipNamesOnly = 0;      // z
    std::int16_t entryNamesOnly = 0;    // f
    std::int16_t invertMatch = 0;       // i
    std::int16_t zipAndEntryNames = 0;  // n
    std::int16_t verbose = 0;           // v
    std::int16_t sfxVersion092 = 0;     // 2
    std::int16_t sfxVersion102 = 0;     // 1
    std::int16_t unzipMatches = 0;      // u
    std::int16_t askBeforeUnzip = 0;    // a
    std::string unzipPath;              // argument of u
};

extern Settings settings;

// Index of the next command-line word; left on the pattern word by readSettings.
extern int optionIndex;
// Next letter inside the current option word, or null between words.
extern const char* clusterPosition;
// Argument of the last letter that takes one, or null.
extern const char* optionArgument;

// The letters readSettings scans for on the command line; "u" takes an argument.
inline constexpr const char* OPTION_LETTERS = "lzfinv21hu:a";

// Puts the settings and the scanner back to their state at start-up.
void resetSettings();
// Fills settings from TALMO and the options; ends the process on the usage and help paths.
void readSettings(int argc, char** argv);
// The next option letter, '?' for an unknown letter or a missing argument, -1 when the
// options are over.
int nextOption(int argc, char** argv, const char* letters);
// Applies one option letter; ends the process for h and for anything that is no letter.
void applyOption(int letter);

}  // namespace talmo
