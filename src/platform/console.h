// The standard streams the program writes to and reads from, and the end of the process.
#pragma once

#include <cstdio>

namespace talmo {

// Where listings, messages and answers go and come from; tests point these at temporary
// files and read back what was written.
struct Console {
    std::FILE* out;
    std::FILE* err;
    std::FILE* in;
};

extern Console console;

// Flushes both output streams and ends the process with the status.
[[noreturn]] void endProcess(int status);

}  // namespace talmo
