// Warnings about patterns that are likely mistakes: a shell wildcard, another tool's escape,
// an empty word. They change neither what is selected nor the exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talmo {

// The warnings for one pattern text (the pattern word, or a line of a "#" file), each a line
// without "talmo: warning: " and without its line end, in the order of its expressions.
// extendedSyntax: the text is one RE2 expression, whose escapes are its own;
// invertMatch: an empty text selects every name, which is no mistake.
std::vector<std::string> patternWarnings(std::string_view text, bool extendedSyntax,
                                         bool invertMatch);

// The expression that selects the names a shell wildcard matches: "\.class$" for "*.class",
// in the default syntax or in RE2's.
std::string expressionForWildcard(std::string_view wildcard, bool extendedSyntax);

}  // namespace talmo
