// Python's re as the reference for extended expressions: random expressions of a grammar that
// RE2 and re read alike, names over its characters, and re's answers for them.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "match/letter_case.h"

namespace talmo::testing {

// Expressions from a grammar kept to what RE2 and Python's re read alike: no "{,n}" (a
// literal for RE2), no "\w", "\s" or "\b" (Unicode in re), quantifiers never stacked.
class ExpressionGrammar {
  public:
    explicit ExpressionGrammar(std::uint32_t seed) : random(seed) {}

    // The next random expression.
    std::string expression();

  private:
    std::string pick(std::initializer_list<const char*> choices);
    std::string alternation(int depth);
    std::string sequence(int depth);
    std::string atom(int depth);

    std::mt19937 random;
};

// Names over the grammar's characters, with "é" and "É" in UTF-8 and the bytes 0x82 and
// 0xE9 alone, which make most names that hold them invalid UTF-8.
std::vector<std::string> differentialNames();

// One expression as re is to read it.
struct RePattern {
    std::string text;
    LetterCase letterCase;
};

// Whether python3 can be run here.
bool pythonAvailable();

// re's answer for each pattern, in order: a digit 1 or 0 for each name, or "error" and re's
// reason; empty when python3 failed (the test then fails on the count).
std::vector<std::string> pythonReAnswers(const std::vector<std::string>& names,
                                         const std::vector<RePattern>& patterns);

}  // namespace talmo::testing
