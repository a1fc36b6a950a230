// The extended expressions of a run, and the question whether a member is selected by them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "match/extended_expression.h"
#include "match/name_selection.h"

namespace talmo {

// Filled while the patterns are read, then only read, by any number of threads at once.
class ExtendedExpressionList final : public NameSelection {
  public:
    // Keeps a compiled expression for the rest of the run.
    void add(std::unique_ptr<const ExtendedExpression> expression);
    // RE2 keeps what a search needs itself, so the matcher's state goes unused.
    int isNameSelected(std::string_view name, int invertMatch, MatchState& state) const override;

  private:
    std::vector<std::unique_ptr<const ExtendedExpression>> expressions;
};

}  // namespace talmo
