#include "path/member_path.h"

namespace talmo {

std::vector<std::string_view> directoriesPassedThrough(std::string_view name) {
    std::vector<std::string_view> directories;
    // Each part that a separator ends is a directory; what follows the last one is not.
    for (std::size_t end = name.find_first_of("/\\"); end != std::string_view::npos;
         end = name.find_first_of("/\\")) {
        const std::string_view part = name.substr(0, end);
        name.remove_prefix(end + 1);
        if (!part.empty() && part != "." && part != "..") {
            directories.push_back(part);
        }
    }
    return directories;
}

}  // namespace talmo
