// Archives inside archives (option -N): which members are searched as archives, and how far
// the search goes into them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talmo {

inline constexpr std::uint64_t KIB = 1024;
inline constexpr std::uint64_t MIB = 1024 * KIB;
inline constexpr std::uint64_t GIB = 1024 * MIB;

// The extensions, in lower case, of the members that are searched as archives when their data
// is a ZIP archive.
inline constexpr std::string_view ARCHIVE_EXTENSIONS[] = {
    "zip", "jar", "war", "ear", "aar", "apk", "whl", "egg", "nupkg", "xpi", "jmod",
};

// Whether the member name ends in "." and one of the archive extensions, in any case.
bool hasArchiveExtension(std::string_view name);

// How far a search goes into archives inside archives.
struct NestingLimits {
    std::uint64_t innerArchiveSize = GIB;        // the most one inner archive inflates to
    std::uint64_t inflatedPerArchive = 4 * GIB;  // the most the inner archives of one archive
                                                 // named on the command line inflate to in all
    int depth = 8;  // the deepest level searched; the archive named is level 0
};

// A size as messages give it: "4 GiB", "512 KiB", else "1000 bytes".
std::string sizeInUnits(std::uint64_t bytes);

}  // namespace talmo
