// Extended expressions (-E): one pattern in RE2's syntax, searched anywhere in a member name.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "match/letter_case.h"

namespace talmo {

// One compiled extended expression. It is never changed once compiled, so any number of
// threads may match with it at once.
class ExtendedExpression {
  public:
    virtual ~ExtendedExpression() = default;
    // Whether the expression matches somewhere in the name, or at its start when it begins
    // with "^". A name that is valid UTF-8 is matched as UTF-8 ("." is one character); any
    // other name is matched by its bytes, one character each.
    virtual bool matches(std::string_view name) const = 0;
};

// What became of one extended expression.
enum class ExtendedOutcome {
    compiled,
    badExpression,  // the text is no expression; error says why
    unavailable,    // this build has no RE2; error says so
};

// The compiled expression, or why there is none.
struct ExtendedCompilation {
    ExtendedOutcome outcome;
    std::unique_ptr<const ExtendedExpression> expression;  // set when compiled
    std::string error;                                     // set when not
};

// Compiles the whole text as one expression: a comma in it is an ordinary character.
ExtendedCompilation compileExtendedExpression(std::string_view text, LetterCase letterCase);

}  // namespace talmo
