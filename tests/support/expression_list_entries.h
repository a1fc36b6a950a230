// The entries a test reads out of an expression list.
#pragma once

#include "match/expression_list.h"

namespace talmo::testing {

struct ExpressionListEntries {
    // The newest stored expression, or null; each entry leads to the one stored before it.
    static const ExpressionEntry* newest(const ExpressionList& list) { return list.head; }
};

}  // namespace talmo::testing
