#include "match/expression_list.h"

#include <cstdlib>
#include <cstring>

#include "match/compiler.h"
#include "match/matcher.h"

namespace talmo {

ExpressionEntry* expressionList = nullptr;
unsigned char workBuffer[WORK_BUFFER_SIZE];

ListOutcome compileExpressionList(const char* text) {
    const char* p = text;
    while (*p != '\0') {
        unsigned char* end =
            compileExpression(p, workBuffer, workBuffer + WORK_BUFFER_SIZE - 1, ',', &p);
        if (end == nullptr) {
            return ListOutcome::badExpression;
        }
        if (*p != '\0') {
            ++p;
        }
        if (!storeExpression(workBuffer, end)) {
            return ListOutcome::noMemory;
        }
    }
    return ListOutcome::stored;
}

int storeExpression(const unsigned char* start, const unsigned char* end) {
    const auto size = static_cast<std::size_t>(end - start);
    auto* entry = static_cast<ExpressionEntry*>(std::malloc(sizeof(ExpressionEntry)));
    auto* compiled = static_cast<unsigned char*>(std::malloc(size));
    if (entry == nullptr || compiled == nullptr) {
        std::free(entry);
        std::free(compiled);
        return 0;
    }
    std::memcpy(compiled, start, size);
    *entry = ExpressionEntry{compiled, static_cast<std::int16_t>(anchored), expressionList};
    expressionList = entry;
    return 1;
}

int isNameSelected(const char* name, int invertMatch) {
    int selected = 0;
    for (const ExpressionEntry* entry = expressionList; entry != nullptr; entry = entry->next) {
        anchored = entry->anchored;
        selected |= findMatch(name, entry->compiled);
    }
    return invertMatch ? !selected : selected;
}

void clearExpressionList() {
    while (expressionList != nullptr) {
        ExpressionEntry* next = expressionList->next;
        std::free(expressionList->compiled);
        std::free(expressionList);
        expressionList = next;
    }
}

}  // namespace talmo
