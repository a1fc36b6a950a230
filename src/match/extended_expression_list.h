// The extended expressions of a run, and the question whether a member is selected by them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "match/extended_expression.h"

namespace talmo {

// Filled while the patterns are read, then only read, by any number of threads at once.
class ExtendedExpressionList {
  public:
    // Keeps a compiled expression for the rest of the run.
    void add(std::unique_ptr<const ExtendedExpression> expression);
    // 1 when at least one expression matches the name (none, with invertMatch), else 0.
    int isNameSelected(std::string_view name, int invertMatch) const;

  private:
    std::vector<std::unique_ptr<const ExtendedExpression>> expressions;
};

}  // namespace talmo
