// The settings of a run: filled once from the environment variables TALMO and PATH and the
// options, then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talmo {

// The most archives that -j searches at once.
inline constexpr int MAX_SEARCH_THREADS = 64;
// Most threads the default -j gives, however many cores there are.
inline constexpr unsigned DEFAULT_SEARCH_THREADS = 8;

// One flag per option letter, and the arguments of u and j; exactly one of the five listing
// modes (l, z, f, n, p) is on once the options are read.
struct Settings {
    std::int16_t fullListing = 1;          // l
    std::int16_t zipNamesOnly = 0;         // z
    std::int16_t entryNamesOnly = 0;       // f
    std::int16_t invertMatch = 0;          // i
    std::int16_t zipAndEntryNames = 0;     // n
    std::int16_t verbose = 0;              // v
    std::int16_t sfxVersion092 = 0;        // 2
    std::int16_t sfxVersion102 = 0;        // 1
    std::int16_t unzipMatches = 0;         // u
    std::int16_t askBeforeUnzip = 0;       // a
    std::string unzipPath;                 // argument of u
    std::int16_t foldCase = 0;             // C: letters match without regard to case
    std::int16_t extendedSyntax = 0;       // E: the pattern is one extended expression
    std::int16_t zipAndEntryPaths = 0;     // p: "ARCHIVE:MEMBER" lines, the archive as named
    std::int16_t nulEndedLines = 0;        // 0: listing lines end in NUL, not a line end
    std::int16_t searchDirectories = 0;    // r: a directory named as an archive is searched
    std::int16_t searchInnerArchives = 0;  // N: archives inside archives are searched too
    std::int16_t directoryOnly = 0;        // c: list from the central directory's records
    int searchThreads = 0;                 // argument of j, 1 to MAX_SEARCH_THREADS; 0: the default
    std::int16_t jsonLines = 0;            // --json: JSON Lines in place of the listing
    std::optional<std::string> programPath;  // the PATH variable, along which the unpacker
                                             // is looked for; none when it is not set
};

}  // namespace talmo
