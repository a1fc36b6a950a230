// The one question a search asks of the expressions of a run, whichever syntax compiled them.
#pragma once

#include <string_view>

#include "match/matcher.h"

namespace talmo {

// Expressions that decide whether a member is selected. Compiled before the first search and
// then only read, so any number of searches may ask at once, each with its own state.
class NameSelection {
  public:
    virtual ~NameSelection() = default;
    // 1 when at least one expression matches the name (none, with invertMatch), else 0; state
    // is the calling search's own. The name holds no NUL: the walk cuts it at its first.
    virtual int isNameSelected(std::string_view name, int invertMatch, MatchState& state) const = 0;
};

}  // namespace talmo
