// Decides whether a compiled expression matches a member name.
#pragma once

#include <memory>

namespace talmo {

// What the matcher keeps from one call to the next: the records of failure, grown to the
// longest name and the most repetition seen so far. Each thread that matches keeps its own.
class MatchState {
  public:
    MatchState();
    MatchState(const MatchState&) = delete;
    MatchState& operator=(const MatchState&) = delete;
    ~MatchState();

    struct Records;  // the matcher's own
    std::unique_ptr<Records> records;
};

// 1 when the compiled expression matches the NUL-terminated subject (only at its first
// character when anchored), else 0; state holds the records of the call.
int findMatch(const char* subject, const unsigned char* expression, bool anchored,
              MatchState& state);

}  // namespace talmo
