#include "path/canonical_path.h"

#include "path/ascii.h"
#include "platform/platform.h"

namespace talmo {

thread_local std::string pathBuffer;

namespace {

constexpr std::size_t ROOT_POSITION = 2;

// Fills pathBuffer with the drive letter, a colon and the path from that drive's root, not
// yet normalized.
void writeAbsoluteForm(const char* path) {
    const char* rest = path;
    char driveLetter = 0;
    if (isAsciiLetter(path[0]) && path[1] == ':') {
        driveLetter = toLower(path[0]);
        rest = path + 2;
    } else {
        driveLetter = static_cast<char>('a' + platformQueries.currentDrive());
    }
    pathBuffer.assign(1, driveLetter);
    pathBuffer += ':';
    if (rest[0] != '\\') {
        pathBuffer += '\\';
        // A drive whose directory cannot be asked for is taken from its root.
        std::string directory;
        if (platformQueries.currentDirectory(driveLetter - 'a' + 1, directory) == 0) {
            pathBuffer += directory;
        }
        if (pathBuffer.back() != '\\') {
            pathBuffer += '\\';
        }
    }
    pathBuffer += rest;
}

// Handles the backslash at p that a dot follows; gives the position to examine next.
std::size_t resolveDotComponent(std::size_t p) {
    const std::size_t q = p == ROOT_POSITION ? p : pathBuffer.rfind('\\', p - 1);
    const bool twoDots = pathBuffer[p + 2] == '.';
    const char after = pathBuffer[p + (twoDots ? 3 : 2)];
    if (twoDots && after == '\\') {
        pathBuffer.erase(q, p + 3 - q);
        return q;
    }
    if (twoDots && after == '\0') {
        pathBuffer.resize(q + 1);
        return q;
    }
    if (!twoDots && after == '\\') {
        pathBuffer.erase(p + 1, 2);
        return p;
    }
    if (!twoDots && after == '\0') {
        pathBuffer.resize(p + 1);
        return p;
    }
    return p + 1;
}

// Lower-cases the letters, drops doubled and trailing backslashes and resolves "." and "..",
// in one pass; the text before p is normalized already, so a ".." cancels the component
// just before it.
void normalizePathBuffer() {
    std::size_t p = 0;
    while (p < pathBuffer.size()) {
        const char c = pathBuffer[p];
        if (c >= 'A' && c <= 'Z') {
            pathBuffer[p] = toLower(c);
            ++p;
        } else if (c != '\\') {
            ++p;
        } else if (pathBuffer[p + 1] == '\\' || (pathBuffer[p + 1] == '\0' && p != ROOT_POSITION)) {
            pathBuffer.erase(p, 1);
        } else if (pathBuffer[p + 1] != '.') {
            ++p;
        } else {
            p = resolveDotComponent(p);
        }
    }
}

}  // namespace

const char* canonicalPath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    writeAbsoluteForm(path);
    normalizePathBuffer();
    return pathBuffer.c_str();
}

}  // namespace talmo
