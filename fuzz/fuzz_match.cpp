// An arbitrary expression and member name: the first byte gives the expression's length,
// the rest of the input is the name. The expression is compiled into an area of the work
// buffer's size and matched; expression lists, exact and folded, are driven with the same
// text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "match/compiler.h"
#include "match/expression_list.h"
#include "match/matcher.h"

namespace {

// Names are bounded so that a slow but polynomial match is not taken for a hang.
constexpr std::size_t MAX_NAME = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t patternLength = std::min<std::size_t>(data[0], size - 1);
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const std::string pattern(text, patternLength);
    const std::string name(text + patternLength, std::min(size - 1 - patternLength, MAX_NAME));

    // Exactly the work buffer's size on the heap, so that a write past it is caught.
    std::vector<unsigned char> area(talmo::WORK_BUFFER_SIZE);
    talmo::MatchState state;
    bool anchored = false;
    if (talmo::compileExpression(pattern.c_str(), area.data(), area.data() + area.size() - 1, ',',
                                 nullptr, &anchored) != nullptr) {
        talmo::findMatch(name.c_str(), area.data(), anchored, state);
    }

    for (const talmo::LetterCase letterCase :
         {talmo::LetterCase::exact, talmo::LetterCase::folded}) {
        talmo::ExpressionList expressions(letterCase);
        if (expressions.compile(pattern.c_str()) == talmo::ListOutcome::stored) {
            expressions.isNameSelected(name, 0, state);
        }
    }
    return 0;
}
