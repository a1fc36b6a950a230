// The parts of a file name that listings show.
#pragma once

#include <string>

namespace talmo {

// The text behind the last "." of name, or null when it holds none.
const char* extensionOf(const char* name);
// The base name of a "\"-separated path, without directory and extension, in lower case.
std::string baseNameOf(const std::string& path);

}  // namespace talmo
