// A plain recursive backtracking matcher that keeps no record of failures: the answers the
// fast matcher must give, on names short enough for its exponential worst case.
#pragma once

namespace talmo::testing {

// 1 when the compiled expression matches the NUL-terminated subject, at its first character
// when isAnchored is set, else 0.
int referenceFindMatch(const char* subject, const unsigned char* expression, bool isAnchored);

}  // namespace talmo::testing
