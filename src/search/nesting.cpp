#include "search/nesting.h"

#include "path/ascii.h"

namespace talmo {

bool hasArchiveExtension(std::string_view name) {
    // The extension is found once for all the extensions compared: every member of a walk with
    // -N comes here.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const std::string_view archiveExtension : ARCHIVE_EXTENSIONS) {
        if (equalsIgnoringCase(extension, archiveExtension)) {
            return true;
        }
    }
    return false;
}

std::string sizeInUnits(std::uint64_t bytes) {
    struct Unit {
        std::uint64_t size;
        const char* name;
    };
    constexpr Unit units[] = {{GIB, " GiB"}, {MIB, " MiB"}, {KIB, " KiB"}};
    for (const Unit& unit : units) {
        if (bytes >= unit.size && bytes % unit.size == 0) {
            return std::to_string(bytes / unit.size) + unit.name;
        }
    }
    return std::to_string(bytes) + " bytes";
}

}  // namespace talmo
