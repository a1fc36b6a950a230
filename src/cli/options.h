// The option scanner: fills the run's settings from the environment variable TALMO and the
// command line.
#pragma once

#include "search/settings.h"

namespace talmo {

// The settings readSettings fills; the search only reads them.
extern Settings settings;

// Index of the next command-line word; left on the pattern word by readSettings.
extern int optionIndex;
// Next letter inside the current option word, or null between words.
extern const char* clusterPosition;
// Argument of the last letter that takes one, or null.
extern const char* optionArgument;

// The letters readSettings scans for on the command line; "u" and "j" take an argument.
inline constexpr const char* OPTION_LETTERS = "lzfinv21hu:aCEp0rNcj:";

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
