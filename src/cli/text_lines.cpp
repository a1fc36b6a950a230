/*
 * Cuts lines at the first control character, tabs included.
 */
#include "cli/text_lines.h"

#include <cstring>

#include "platform/platform.h"

namespace talmo {

void trimLine(char* line) {
    for (char* p = line; *p != '\0'; ++p) {
        // Unsigned, so that bytes from 128 up are not taken for negative codes and cut.
        if (static_cast<unsigned char>(*p) < 32) {
            *p = '\0';
            return;
        }
    }
}

void cleanLine(std::string& line) {
    trimLine(line.data());
    // trimLine only writes a NUL; the string's length must follow.
    line.resize(std::strlen(line.c_str()));
}

bool readCleanLine(std::FILE* file, std::string& line) {
    if (!readTextLine(file, line)) {
        return false;
    }
    cleanLine(line);
    return true;
}

}  // namespace talmo
