// The absolute, lower-case, normalized form of an archive's path.
#pragma once

#include <string>

namespace talmo {

// Holds the result of the last canonicalPath call on this thread; each thread has its own, so
// that searches on worker threads canonicalize at once.
extern thread_local std::string pathBuffer;

// "d:\dir\name" for a "\"-separated path; null for a null path. The result stays valid
// until the next call.
const char* canonicalPath(const char* path);

}  // namespace talmo
