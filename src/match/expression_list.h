// The compiled expressions of a run, and the question whether a member is selected.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talmo {

// One stored expression; the list runs from the newest to the oldest.
struct ExpressionEntry {
    unsigned char* compiled;
    std::int16_t anchored;
    ExpressionEntry* next;
};

inline constexpr std::size_t WORK_BUFFER_SIZE = 512;

// The newest stored expression, or null.
extern ExpressionEntry* expressionList;
// Scratch area every expression is compiled into before it is copied.
extern unsigned char workBuffer[WORK_BUFFER_SIZE];

// What became of one pattern text.
enum class ListOutcome {
    stored,         // every expression of the text is in the list
    badExpression,  // compileError tells which fault; the expressions before it are stored
    noMemory,       // a compiled copy could not be allocated
};

// Compiles and stores the comma-separated expressions of a pattern text.
ListOutcome compileExpressionList(const char* text);
// Puts a copy of the compiled form start..end at the head of the list; 0 when out of memory.
int storeExpression(const unsigned char* start, const unsigned char* end);
// 1 when at least one expression matches the name (none, with invertMatch), else 0.
int isNameSelected(const char* name, int invertMatch);
// Frees every entry and empties the list.
void clearExpressionList();

}  // namespace talmo
