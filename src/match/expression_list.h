// The compiled expressions of a run, and the question whether a member is selected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "match/letter_case.h"
#include "match/matcher.h"
#include "match/name_selection.h"

namespace talmo {

namespace testing {
struct ExpressionListEntries;
}  // namespace testing

// One stored expression; the list runs from the newest to the oldest.
struct ExpressionEntry {
    unsigned char* compiled;
    std::int16_t anchored;
    ExpressionEntry* next;
    MatchShortcut shortcut;  // what compiled settles before a name is searched
};

inline constexpr std::size_t WORK_BUFFER_SIZE = 512;
// A literal takes 2 bytes exact and 33 folded, so 17 times the room holds, folded, every
// expression that fits workBuffer exact.
inline constexpr std::size_t FOLDED_WORK_BUFFER_SIZE = 17 * WORK_BUFFER_SIZE;

// Scratch area every expression is compiled into before it is copied.
extern unsigned char workBuffer[WORK_BUFFER_SIZE];
// The scratch area of folded expressions.
extern unsigned char foldedWorkBuffer[FOLDED_WORK_BUFFER_SIZE];

// What became of one pattern text.
enum class ListOutcome {
    stored,         // every expression of the text is in the list
    badExpression,  // compileError tells which fault; the expressions before it are stored
    noMemory,       // a compiled copy could not be allocated
};

// The expressions of a run: filled while the pattern source is read, then only read, by any
// number of threads at once.
class ExpressionList final : public NameSelection {
  public:
    // Folded, every expression compiled into the list matches letters of either case.
    explicit ExpressionList(LetterCase letterCase = LetterCase::exact) : letters(letterCase) {}
    ExpressionList(const ExpressionList&) = delete;
    ExpressionList& operator=(const ExpressionList&) = delete;
    ~ExpressionList() override { clear(); }

    // Compiles and stores the comma-separated expressions of a pattern text.
    ListOutcome compile(const char* text);
    // Puts a copy of the compiled form start..end at the head of the list; 0 when out of
    // memory.
    int store(const unsigned char* start, const unsigned char* end, bool anchored);
    // Frees every entry and empties the list.
    void clear();
    // 1 when at least one expression matches the name (none, with invertMatch), else 0;
    // state is the caller's own. The name holds no NUL.
    int isNameSelected(std::string_view name, int invertMatch, MatchState& state) const override;

  private:
    // The answers, ORed, of first, which needs the search, and of the entries after it.
    static int searchFrom(const ExpressionEntry& first, std::string_view name, MatchState& state);

    LetterCase letters;
    // Tests read the stored entries, from the newest.
    friend struct testing::ExpressionListEntries;

    ExpressionEntry* head = nullptr;
};

}  // namespace talmo
