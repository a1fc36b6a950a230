// The option scanner: fills the run's settings from the environment variable TALMO and the
// command line.
#pragma once

#include <span>
#include <string>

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

// What was wrong with the option that nextOption last answered '?' for ("unknown option -x").
extern std::string optionProblem;

// The letters readSettings scans for on the command line; "u" and "j" take an argument.
inline constexpr const char* OPTION_LETTERS = "lzfinv21hu:aCEp0rNcj:";

// The codes of the long options that stand for no letter, above every letter's code.
inline constexpr int HELP_OPTION = 256;
inline constexpr int VERSION_OPTION = 257;
inline constexpr int JSON_OPTION = 258;

// A word "--NAME", "--NAME=VALUE" or "--NAME VALUE": the letter it stands for, or a code of
// its own; what its value is called (null when it takes none); its line in --help.
struct LongOption {
    const char* name;
    int code;
    const char* value;
    const char* summary;
};

// Every long option, in the order --help lists them.
std::span<const LongOption> longOptions();

// Puts the settings and the scanner back to their state at start-up.
void resetSettings();
// Fills settings from TALMO and the options; ends the process on the usage and help paths.
void readSettings(int argc, char** argv);
// The next option letter (or a long option's code), '?' for an unknown or ambiguous option
// or a missing or unwanted argument (optionProblem says which), -1 when the options are over.
int nextOption(int argc, char** argv, const char* letters);
// Applies one option letter; ends the process for h and for anything that is no letter.
void applyOption(int letter);
// Applies what nextOption answered for a long option: its letter's setting is set, never
// turned off, and --help and --version answer and end the run.
void applyLongOption(int code);

}  // namespace talmo
