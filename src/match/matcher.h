// Decides whether a compiled expression matches a member name.
#pragma once

namespace talmo {

// 1 when the compiled expression matches the NUL-terminated subject (at its first
// character when anchored is set), else 0.
int findMatch(const char* subject, const unsigned char* expression);

}  // namespace talmo
