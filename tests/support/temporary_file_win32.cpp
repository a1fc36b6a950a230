#include <windows.h>

#include <string>

#include "support/temporary_file.h"

namespace talmo::testing {

// The runtime's tmpfile puts its files in the root of the drive, and under Wine it fails now
// and then while test processes run side by side. GetTempFileName makes the file itself in
// the temporary directory, so the name is this call's alone.
std::FILE* temporaryFile() {
    std::string directory(MAX_PATH + 1, '\0');
    const DWORD length = GetTempPathA(static_cast<DWORD>(directory.size()), directory.data());
    if (length == 0 || length > directory.size()) {
        return nullptr;
    }
    directory.resize(length);
    char name[MAX_PATH];
    if (GetTempFileNameA(directory.c_str(), "tlm", 0, name) == 0) {
        return nullptr;
    }
    // "D" removes the file when it is closed.
    return std::fopen(name, "w+bD");
}

}  // namespace talmo::testing
