// An anonymous file for one test's console stream.
#pragma once

#include <cstdio>

namespace talmo::testing {

// A new empty file open for reading and writing in binary mode, removed when it is closed;
// null when none can be made.
std::FILE* temporaryFile();

}  // namespace talmo::testing
