// Decides whether a compiled expression matches a member name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace talmo {

// What the matcher keeps from one call to the next: the records of failure, grown to the
// longest name and the most repetition seen so far, and a NUL-terminated copy of a name.
// Each thread that matches keeps its own.
class MatchState {
  public:
    MatchState();
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;
    ~MatchState();

    // The name with a NUL behind it, as findMatch reads names; valid until the next call.
    const char* terminated(std::string_view name) {
        nameCopy.assign(name);
        return nameCopy.c_str();
    }

    struct Records;  // the matcher's own
    std::unique_ptr<Records> records;

  private:
    std::string nameCopy;
};

// 1 when the compiled expression matches the NUL-terminated subject (only at its first
// character when anchored), else 0; state holds the records of the call.
int findMatch(const char* subject, const unsigned char* expression, bool anchored,
              MatchState& state);

// What the compiled form of an expression settles before a name is searched: an expression
// of groups alone matches every name, and the plain characters right in front of "$" must be
// the last characters of every name it matches; with nothing in front of them that takes a
// character, they decide the answer alone.
struct MatchShortcut {
    enum class Kind : unsigned char {
        search,       // nothing is settled: the search decides
        everyName,    // every name matches
        tailFirst,    // a name that does not end in the tail does not match; others are searched
        tailDecides,  // a name matches when it ends in the tail
        wholeName,    // a name matches when it is the tail (anchored)
    };
    Kind kind = Kind::search;
    const unsigned char* tail = nullptr;  // the first of the tail's character elements
    std::size_t tailLength = 0;           // its characters
};

// The shortcut of a compiled expression; it points into expression, which must outlive it.
MatchShortcut shortcutOf(const unsigned char* expression, bool anchored);

// Whether the last characters of the name are those of the shortcut's tail, compared from the
// last one, where names differ most.
inline bool endsInTail(const MatchShortcut& shortcut, std::string_view name) {
    if (name.size() < shortcut.tailLength) {
        return false;
    }
    const char* last = name.data() + name.size() - shortcut.tailLength;
    for (std::size_t i = shortcut.tailLength; i-- > 0;) {
        if (static_cast<unsigned char>(last[i]) != shortcut.tail[2 * i + 1]) {
            return false;
        }
    }
    return true;
}

// What findMatch would answer for the name, which holds no NUL, as far as the shortcut
// settles it: 1 or 0, or -1 when the search must decide. Inline: it is asked for every name.
inline int shortcutAnswer(const MatchShortcut& shortcut, std::string_view name) {
    switch (shortcut.kind) {
        case MatchShortcut::Kind::everyName:
            return 1;
        case MatchShortcut::Kind::tailDecides:
            return endsInTail(shortcut, name) ? 1 : 0;
        case MatchShortcut::Kind::wholeName:
            return name.size() == shortcut.tailLength && endsInTail(shortcut, name) ? 1 : 0;
        case MatchShortcut::Kind::tailFirst:
            return endsInTail(shortcut, name) ? -1 : 0;
        case MatchShortcut::Kind::search:
            break;
    }
    return -1;
}

}  // namespace talmo
