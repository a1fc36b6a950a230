/*
 * Keeps compiled expressions and selects a name when at least one matches it, or, inverted, when
 * none does.
 */
#include "match/extended_expression_list.h"

#include <algorithm>
#include <utility>

namespace talmo {

void ExtendedExpressionList::add(std::unique_ptr<const ExtendedExpression> expression) {
    expressions.push_back(std::move(expression));
}

int ExtendedExpressionList::isNameSelected(std::string_view name, int invertMatch,
                                           MatchState&) const {
    const bool selected = std::any_of(expressions.begin(), expressions.end(),
                                      [&name](const auto& e) { return e->matches(name); });
    // With no expressions nothing matches, so 0 comes back, or 1 for every name when inverted.
    return selected != (invertMatch != 0) ? 1 : 0;
}

}  // namespace talmo
