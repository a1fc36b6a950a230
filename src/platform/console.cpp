/*
 * Starts out on the process's own streams; ending flushes the current ones.
 */
#include "platform/console.h"

#include <cstdlib>

namespace talmo {

Console console{stdout, stderr, stdin};

void endProcess(int status) {
    std::fflush(console.out);
    std::fflush(console.err);
    std::exit(status);
}

}  // namespace talmo
