// Stands in for the RE2 file in a build without RE2: no extended expression compiles.
#include "match/extended_expression.h"

namespace talmo {

ExtendedCompilation compileExtendedExpression(std::string_view, LetterCase) {
    return {ExtendedOutcome::unavailable, nullptr,
            "extended expressions (-E) are not available in this build of talmo"};
}

}  // namespace talmo
