/*
 * Recognises member names that look like archives and words byte counts for messages; both are
 * plain functions that keep no state.
 */
#include "search/nesting.h"

namespace talmo {

namespace {

// Only text is folded, and only A to Z, so lowerCase must already be lower case or nothing
// matches.
bool equalInAnyCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool hasArchiveExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    // "a.tar.ZIP" gives "ZIP"; a name ending in a dot gives an empty extension, which matches
    // none.
    const std::string_view extension = name.substr(dot + 1);
    for (const std::string_view archiveExtension : ARCHIVE_EXTENSIONS) {
        if (equalInAnyCase(extension, archiveExtension)) {
            return true;
        }
    }
    return false;
}

std::string sizeText(std::uint64_t bytes) {
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    constexpr Unit units[] = {{GIB, " GiB"}, {MIB, " MiB"}, {KIB, " KiB"}};
    for (const Unit& unit : units) {
        // The largest unit that divides evenly wins: 1536 MiB is no whole GiB, so it stays "1536
        // MiB". The first test keeps 0 out, which every unit divides.
        if (bytes >= unit.size && bytes % unit.size == 0) {
            return std::to_string(bytes / unit.size) + unit.name;
        }
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace talmo
