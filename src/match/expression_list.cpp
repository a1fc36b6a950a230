/*
 * Keeps a run's expressions as a linked list of compiled copies and asks them about names. Each
 * expression is compiled into a shared scratch area and then copied, so compiling must not run on
 * two threads at once. A name is first tried against the entries' shortcuts, and copied for the
 * full search only when one of them cannot answer.
 */
#include "match/expression_list.h"

#include <cstdlib>
#include <cstring>

#include "match/compiler.h"

namespace talmo {

unsigned char workBuffer[WORK_BUFFER_SIZE];
unsigned char foldedWorkBuffer[FOLDED_WORK_BUFFER_SIZE];

ListOutcome ExpressionList::compile(const char* text) {
    const bool folded = letters == LetterCase::folded;
    unsigned char* const area = folded ? foldedWorkBuffer : workBuffer;
    // The compiler may write to bound itself, so it is the last byte, not one past it.
    unsigned char* const bound = area + (folded ? FOLDED_WORK_BUFFER_SIZE : WORK_BUFFER_SIZE) - 1;
    const char* p = text;
    while (*p != '\0') {
        bool anchored = false;
        unsigned char* end = compileExpression(p, area, bound, ',', &p, &anchored, letters);
        if (end == nullptr) {
            return ListOutcome::badExpression;
        }
        // Steps over the comma. For "a,b" p moves on to "b"; for "a," it reaches the NUL, and no
        // empty expression is added.
        if (*p != '\0') {
            ++p;
        }
        if (!store(area, end, anchored)) {
            return ListOutcome::noMemory;
        }
    }
    return ListOutcome::stored;
}

int ExpressionList::store(const unsigned char* start, const unsigned char* end, bool anchored) {
    const auto size = static_cast<std::size_t>(end - start);
    auto* entry = static_cast<ExpressionEntry*>(std::malloc(sizeof(ExpressionEntry)));
    auto* compiled = static_cast<unsigned char*>(std::malloc(size));
    // Either allocation may have failed alone; free accepts null, so both are released and the
    // list stays as it was.
    if (entry == nullptr || compiled == nullptr) {
        std::free(entry);
        std::free(compiled);
        return 0;
    }
    std::memcpy(compiled, start, size);
    *entry = ExpressionEntry{compiled, static_cast<std::int16_t>(anchored ? 1 : 0), head,
                             shortcutOf(compiled, anchored)};
    head = entry;
    return 1;
}

void ExpressionList::clear() {
    while (head != nullptr) {
        ExpressionEntry* next = head->next;
        std::free(head->compiled);
        std::free(head);
        head = next;
    }
}

int ExpressionList::isNameSelected(std::string_view name, int invertMatch,
                                   MatchState& state) const {
    int selected = 0;
    for (const ExpressionEntry* entry = head; entry != nullptr; entry = entry->next) {
        const int settled = shortcutAnswer(entry->shortcut, name);
        // A negative answer means the shortcut cannot decide. searchFrom then answers for this
        // entry and all after it, hence the break.
        if (settled < 0) {
            selected |= searchFrom(*entry, name, state);
            break;
        }
        selected |= settled;
    }
    // An empty list selects nothing, or every name when inverted.
    return invertMatch ? !selected : selected;
}

int ExpressionList::searchFrom(const ExpressionEntry& first, std::string_view name,
                               MatchState& state) {
    // The search reads a NUL-terminated name: copied once, for all the entries.
    const char* terminated = state.terminated(name);
    int selected = findMatch(terminated, first.compiled, first.anchored != 0, state);
    for (const ExpressionEntry* entry = first.next; entry != nullptr; entry = entry->next) {
        const int settled = shortcutAnswer(entry->shortcut, name);
        selected |= settled >= 0
                        ? settled
                        : findMatch(terminated, entry->compiled, entry->anchored != 0, state);
    }
    return selected;
}

}  // namespace talmo
