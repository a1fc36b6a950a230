// libcurl, loaded when the first remote archive is opened rather than when talmo starts: the
// library and the thirty it links would cost every run a few milliseconds, URLs or not.
#pragma once

#include <string>

namespace talmo {

// Loads libcurl once per process; empty when it is loaded, else why it could not be. Until
// it is loaded, no curl_ function may be called.
std::string loadCurlLibrary();

}  // namespace talmo
