/*
 * Cuts the extension or the lower-case base name out of a name by searching for its last dot and
 * last separator.
 */
#include "path/file_name.h"

#include <cstring>

#include "path/ascii.h"

namespace talmo {

const char* extensionOf(const char* name) {
    const char* lastDot = std::strrchr(name, '.');
    return lastDot == nullptr ? nullptr : lastDot + 1;
}

std::string baseNameOf(const std::string& path) {
    const std::size_t lastSeparator = path.rfind('\\');
    const std::size_t start = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const std::size_t lastDot = path.rfind('.');
    // A "." inside a directory part is no extension of the file name.
    const std::size_t end =
        lastDot != std::string::npos && lastDot >= start ? lastDot : path.size();
    // For "c:\v1.2\READ.ME" start is 8 and end is 12, which gives "read".
    std::string baseName = path.substr(start, end - start);
    for (char& c : baseName) {
        c = toLower(c);
    }
    return baseName;
}

}  // namespace talmo
