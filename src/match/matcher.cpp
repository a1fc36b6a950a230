// Matches a compiled expression against a name by backtracking with a record of failures.
//
// The search is plain backtracking: each repeated element first takes the longest run it can
// and gives it back one character at a time, and the first success ends the search. While one
// name is matched, matchAt is a pure function of its position and element, and the only place
// that calls it again and again is the retry loop of a repeated element. That loop records, in
// a bit table with one row per repeated element, each position at which the element after it
// failed, and does not call matchAt again for a recorded pair. So each pair is worked out at
// most once per findMatch call, each time at the cost of one run and one retry loop over the
// name: on the order of elements x length^2 steps in all, where plain backtracking takes
// exponentially many. Smaller records spare most of those steps: each repeated element keeps
// the last run it measured (every position inside a run ends where that run ends) and how far
// below the run's end the next element is known to fail, recorded failures are skipped a word
// at a time, and starts inside a leading run that can only retry known failures are passed
// over. The answers are those of plain backtracking because only failures are recorded, a
// failure of a pure function stays a failure, and a success needs no record since it ends the
// whole search at once. An expression without repetition never reaches a retry loop and keeps
// no record.

#include "match/matcher.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "match/compiler.h"

namespace talmo {
namespace {

// readCounts' answer for a maximum of 255: the run has no upper bound.
constexpr std::size_t UNBOUNDED = SIZE_MAX;
constexpr std::size_t NO_POSITION = SIZE_MAX;
constexpr std::size_t WORD_BITS = 64;

// What one repeated element has learnt about the name during the current findMatch call.
struct RunRecord {
    std::size_t from;        // a run of matching characters was measured from here
    std::size_t end;         // to here, the first position that does not match
    std::size_t failedFrom;  // the next element fails at every position from here to end
};

// The records of failure. They outlive each call, so matching allocates only when a name
// longer, or an expression with more repetition, than any before comes along.
struct FailureRecords {
    std::uint64_t* failed;  // bit slot * rowBits + q: the element after repeated element
                            // number slot fails at position q
    std::size_t failedCapacity;
    std::size_t* touched;  // the words of failed set during this call, cleared at its end
    std::size_t touchedCapacity;
    std::size_t touchedCount;
    RunRecord* runs;  // one per repeated element
    std::size_t runCapacity;
};

}  // namespace

struct MatchState::Records {
    FailureRecords kept{};

    ~Records() {
        std::free(kept.failed);
        std::free(kept.touched);
        std::free(kept.runs);
    }
};

MatchState::MatchState() : records(new Records{}) {}

MatchState::~MatchState() = default;

namespace {

// The name being matched, and how many repeated elements have records in this call.
struct MatchCall {
    const unsigned char* subject;
    std::size_t rowBits;     // the positions of the name, its NUL included; 0 until needed
    std::size_t slotsReady;  // repeated elements 0 .. slotsReady - 1 keep records
};

// The bytes of an element before its count bytes.
std::size_t ownSize(unsigned char opcode) {
    switch (opcode & OPC_KIND_MASK) {
        case OPC_ANY:
        case OPC_EOS:
        case OPC_END:
            return 1;
        case OPC_CLASS:
            return 1 + CLASS_BITMAP_SIZE;
        default:
            return 2;
    }
}

// The bytes of an element, its count bytes included.
std::size_t elementSize(unsigned char opcode) {
    return ownSize(opcode) + ((opcode & OPF_COUNTED) ? 2 : 0);
}

// Nonzero when character c does not match the element, whatever its flags.
int elementDiffers(const unsigned char* element, unsigned char c) {
    switch (*element & OPC_KIND_MASK) {
        case OPC_CHAR:
            return c != element[1];
        case OPC_ANY:
            return c == 0;
        case OPC_CLASS:
            return c == 0 || (element[1 + (c >> 3)] & bitTable[c & 7]) == 0;
        default:
            return c != 0;
    }
}

// Stores the minimum of a counted element; gives how many more repetitions it allows.
std::size_t readCounts(const unsigned char* element, std::size_t* minimum) {
    const unsigned char* counts = element + ownSize(*element);
    *minimum = counts[0];
    return counts[1] == COUNT_UNBOUNDED ? UNBOUNDED
                                        : static_cast<std::size_t>(counts[1] - counts[0]);
}

// Grows a block to at least count items, the new ones zero; false when memory runs out.
template <typename T>
bool reserve(T*& block, std::size_t& capacity, std::size_t count) {
    if (count <= capacity) {
        return true;
    }
    const std::size_t grown = std::max(count, 2 * capacity);
    void* moved = std::realloc(block, grown * sizeof(T));
    if (moved == nullptr) {
        return false;
    }
    block = static_cast<T*>(moved);
    std::memset(block + capacity, 0, (grown - capacity) * sizeof(T));
    capacity = grown;
    return true;
}

// Where an expression's first plain literal stands, when only single characters come before
// it: every match then has that literal a fixed number of characters after its start.
struct LeadingLiteral {
    std::size_t offset;  // characters consumed before the literal
    char literal;
};

bool findLeadingLiteral(const unsigned char* element, LeadingLiteral& found) {
    std::size_t offset = 0;
    for (;; element += ownSize(*element)) {
        const unsigned char kind = *element & OPC_KIND_MASK;
        if ((*element & (OPF_REPEAT | OPF_COUNTED)) != 0) {
            return false;
        }
        if (kind == OPC_CHAR) {
            found = {offset, static_cast<char>(element[1])};
            return true;
        }
        if (kind == OPC_ANY || kind == OPC_CLASS) {
            ++offset;
        } else if (kind != OPC_OPEN && kind != OPC_CLOSE) {
            return false;
        }
    }
}

// Whether the element is a class of exactly the two bytes c and c + 32 for some c from 64 to 95
// (a letter in both its cases, as -C compiles it), and which c. Read as eight words, such a
// bitmap has one bit set in word 2 (the bytes 64 to 95), the same bit in word 3 (96 to 127)
// and no other.
bool isLetterInBothCases(const unsigned char* element, char& upper) {
    if (*element != OPC_CLASS) {
        return false;
    }
    const unsigned char* bitmap = element + 1;
    std::uint32_t words[CLASS_BITMAP_SIZE / sizeof(std::uint32_t)];
    // Words 2 and 3 first: they refuse nearly every other class.
    std::memcpy(&words[2], bitmap + 2 * sizeof(std::uint32_t), 2 * sizeof(std::uint32_t));
    const std::uint32_t uppers = words[2];
    if (uppers == 0 || (uppers & (uppers - 1)) != 0 || words[3] != uppers) {
        return false;
    }
    std::memcpy(words, bitmap, sizeof words);
    if ((words[0] | words[1] | words[4] | words[5] | words[6] | words[7]) != 0) {
        return false;
    }
    std::size_t byte = 2 * sizeof(std::uint32_t);
    while (bitmap[byte] == 0) {
        ++byte;
    }
    upper = static_cast<char>(byte * 8 + static_cast<unsigned>(std::countr_zero(bitmap[byte])));
    return true;
}

// The first place from p on that holds either byte; null at the end of the name.
const char* findEither(const char* p, char one, char other) {
    for (; *p != one && *p != other; ++p) {
        if (*p == '\0') {
            return nullptr;
        }
    }
    return p;
}

// One findMatch call: the name, and the records of the state it runs in, held here during the
// call and handed back at its end.
class Backtracker {
  public:
    Backtracker(MatchState::Records& state, const char* subject)
        : owner(state),
          records(state.kept),
          search{reinterpret_cast<const unsigned char*>(subject), 0, 0} {}
    ~Backtracker() {
        forgetFailures();
        owner.kept = records;
    }

    // Whether repeated element number slot keeps records in this call, readying them when it is
    // first reached. Slots are first reached in order, each from the retry loop of the one before;
    // one that cannot have records (no memory) leaves itself and all after it to plain retries.
    bool keepsRecords(std::size_t slot) {
        if (slot < search.slotsReady) {
            return true;
        }
        if (slot > search.slotsReady) {
            return false;
        }
        if (search.rowBits == 0) {
            search.rowBits = std::strlen(reinterpret_cast<const char*>(search.subject)) + 1;
        }
        const std::size_t rows = slot + 1;
        if (search.rowBits > SIZE_MAX / WORD_BITS / rows) {
            return false;
        }
        const std::size_t words = (rows * search.rowBits + WORD_BITS - 1) / WORD_BITS;
        if (!reserve(records.failed, records.failedCapacity, words) ||
            !reserve(records.touched, records.touchedCapacity, words) ||
            !reserve(records.runs, records.runCapacity, rows)) {
            return false;
        }
        records.runs[slot] = RunRecord{NO_POSITION, NO_POSITION, NO_POSITION};
        ++search.slotsReady;
        return true;
    }

    // Clears the words this call set, leaving the whole table clear for the next call.
    void forgetFailures() {
        for (std::size_t i = 0; i < records.touchedCount; ++i) {
            records.failed[records.touched[i]] = 0;
        }
        records.touchedCount = 0;
    }

    // Whether the element after repeated element number slot is recorded to fail at q.
    bool failureRecorded(std::size_t slot, std::size_t q) {
        const std::size_t bit = slot * search.rowBits + q;
        return ((records.failed[bit / WORD_BITS] >> (bit % WORD_BITS)) & 1) != 0;
    }

    void recordFailure(std::size_t slot, std::size_t q) {
        const std::size_t bit = slot * search.rowBits + q;
        std::uint64_t& word = records.failed[bit / WORD_BITS];
        if (word == 0) {
            records.touched[records.touchedCount++] = bit / WORD_BITS;
        }
        word |= std::uint64_t{1} << (bit % WORD_BITS);
    }

    // The lowest position, not below low, of the stretch of recorded failures that ends at the
    // recorded position q; read a word at a time.
    std::size_t recordedStretchStart(std::size_t slot, std::size_t q, std::size_t low) {
        const std::size_t rowStart = slot * search.rowBits;
        std::size_t bit = rowStart + q;
        for (;;) {
            const std::uint64_t open = ~records.failed[bit / WORD_BITS]
                                       << (WORD_BITS - 1 - bit % WORD_BITS);
            const std::size_t wordStart = bit - bit % WORD_BITS;
            if (open != 0) {
                bit -= static_cast<std::size_t>(std::countl_zero(open)) - 1;
                break;
            }
            if (wordStart <= rowStart + low) {
                bit = wordStart;
                break;
            }
            bit = wordStart - 1;
        }
        return bit > rowStart + low ? bit - rowStart : low;
    }

    // The first position from p on, short of stop, whose character the element does not match.
    std::size_t scanRun(std::size_t p, const unsigned char* element, std::size_t stop) {
        while (p != stop && !elementDiffers(element, search.subject[p])) {
            ++p;
        }
        return p;
    }

    // scanRun from p to the end of the run, reusing the run that the slot measured before when p
    // lies in it or reaches it.
    std::size_t recordedRunEnd(std::size_t p, const unsigned char* element, std::size_t slot) {
        RunRecord& run = records.runs[slot];
        if (p >= run.from && p <= run.end) {
            return run.end;
        }
        const std::size_t reached = scanRun(p, element, run.from);
        if (reached == run.from) {
            run.from = p;
            return run.end;
        }
        run = RunRecord{p, reached, reached + 1};
        return reached;
    }

    // Whether the element fails at position q on its first character, spared the call of matchAt.
    bool refusesAt(const unsigned char* element, std::size_t q) {
        const unsigned char opcode = *element;
        return (opcode & OPF_REPEAT) == 0 && opcode != OPC_OPEN && opcode != OPC_CLOSE &&
               opcode != OPC_END && elementDiffers(element, search.subject[q]);
    }

    // Tries the element after repeated element number slot at end, end - 1, ... down to low.
    int retryPlainly(std::size_t low, std::size_t end, const unsigned char* next,
                     std::size_t slot) {
        for (std::size_t q = end + 1; q-- > low;) {
            if (!refusesAt(next, q) && matchAt(q, next, slot + 1)) {
                return 1;
            }
        }
        return 0;
    }

    // retryPlainly, passing over the positions known to fail and recording the new failures.
    int retryRecorded(std::size_t low, std::size_t end, const unsigned char* next,
                      std::size_t slot) {
        // Deeper slots may move the records while they are readied, so no reference is kept.
        const std::size_t failedFrom = records.runs[slot].failedFrom;
        const std::size_t top = std::min(end + 1, failedFrom);
        for (std::size_t q = top; q > low;) {
            --q;
            if (failureRecorded(slot, q)) {
                q = recordedStretchStart(slot, q, low);
                continue;
            }
            if (!refusesAt(next, q) && matchAt(q, next, slot + 1)) {
                return 1;
            }
            recordFailure(slot, q);
        }
        if (top == failedFrom) {
            records.runs[slot].failedFrom = std::min(failedFrom, low);
        }
        return 0;
    }

    // matchAt for a repeated element: its run from p, then the retries from the longest run down.
    int matchRepeated(std::size_t p, const unsigned char* element, std::size_t slot) {
        std::size_t minimum = 0;
        std::size_t range = UNBOUNDED;
        if (*element & OPF_COUNTED) {
            range = readCounts(element, &minimum);
        }
        const bool remembers = keepsRecords(slot);
        const std::size_t end =
            remembers ? recordedRunEnd(p, element, slot) : scanRun(p, element, NO_POSITION);
        if (end - p < minimum) {
            return 0;
        }
        const std::size_t low = p + minimum;
        const std::size_t longest = end - low > range ? low + range : end;
        const unsigned char* next = element + elementSize(*element);
        return remembers ? retryRecorded(low, longest, next, slot)
                         : retryPlainly(low, longest, next, slot);
    }

    // 1 when the elements from this one to OPC_END match the name from position p; slot is the
    // number of repeated elements before this one.
    int matchAt(std::size_t p, const unsigned char* element, std::size_t slot) {
        for (;;) {
            const unsigned char opcode = *element;
            if (opcode & OPF_REPEAT) {
                return matchRepeated(p, element, slot);
            }
            switch (opcode) {
                case OPC_OPEN:
                case OPC_CLOSE:
                    element += 2;
                    break;
                case OPC_END:
                    return 1;
                case OPC_EOS:
                    if (search.subject[p] != 0) {
                        return 0;
                    }
                    ++element;
                    break;
                default:
                    if (elementDiffers(element, search.subject[p])) {
                        return 0;
                    }
                    ++p;
                    element += ownSize(opcode);
                    break;
            }
        }
    }

    // After start p failed: the last start known to fail as well. When the expression begins
    // with a repeated element whose next element is known to fail everywhere from p + 1 + its
    // minimum to the end of its run, every later start inside that run retries only such
    // positions.
    std::size_t lastHopelessStart(std::size_t p, const unsigned char* expression) {
        if (search.slotsReady == 0 || (*expression & OPF_REPEAT) == 0) {
            return p;
        }
        std::size_t minimum = 0;
        if (*expression & OPF_COUNTED) {
            readCounts(expression, &minimum);
        }
        const RunRecord& run = records.runs[0];
        return run.failedFrom <= p + 1 + minimum ? run.end : p;
    }

    // Tries the starts that put the expression's leading literal, offset characters in, on one
    // of the places find gives, in ascending order.
    template <typename Find>
    int matchAtLiterals(const char* subject, const unsigned char* expression, std::size_t offset,
                        Find find) {
        if (strnlen(subject, offset) < offset) {
            return 0;
        }
        for (const char* q = find(subject + offset); q != nullptr; q = find(q + 1)) {
            if (matchAt(static_cast<std::size_t>(q - subject) - offset, expression, 0)) {
                return 1;
            }
        }
        return 0;
    }

    // Tries every start; where a literal stands at a fixed distance from the start, or the
    // expression begins with a letter in both cases, only the starts that put it on its
    // character, in the same ascending order.
    int matchAnywhere(const char* subject, const unsigned char* expression) {
        LeadingLiteral lead{};
        if (findLeadingLiteral(expression, lead)) {
            return matchAtLiterals(subject, expression, lead.offset,
                                   [&lead](const char* p) { return std::strchr(p, lead.literal); });
        }
        char upper = 0;
        if (isLetterInBothCases(expression, upper)) {
            const auto lower = static_cast<char>(upper | 0x20);
            return matchAtLiterals(subject, expression, 0, [upper, lower](const char* p) {
                return findEither(p, upper, lower);
            });
        }
        for (std::size_t p = 0;; ++p) {
            if (matchAt(p, expression, 0)) {
                return 1;
            }
            p = lastHopelessStart(p, expression);
            if (subject[p] == '\0') {
                return 0;
            }
        }
    }

  private:
    MatchState::Records& owner;
    FailureRecords records;
    MatchCall search;
};

// Whether only groups follow the element, up to OPC_END.
bool onlyGroupsFollow(const unsigned char* element) {
    for (; *element != OPC_END; element += elementSize(*element)) {
        if (*element != OPC_OPEN && *element != OPC_CLOSE) {
            return false;
        }
    }
    return true;
}

}  // namespace

int findMatch(const char* subject, const unsigned char* expression, bool anchored,
              MatchState& state) {
    Backtracker backtracker(*state.records, subject);
    return anchored ? backtracker.matchAt(0, expression, 0)
                    : backtracker.matchAnywhere(subject, expression);
}

MatchShortcut shortcutOf(const unsigned char* expression, bool anchored) {
    // The run of plain character elements that the walk stands behind, and whether any
    // element before that run takes a character. A group inside the run ends it, so that the
    // run's elements lie two bytes apart.
    bool taken = false;
    const unsigned char* run = nullptr;
    std::size_t runLength = 0;
    const unsigned char* element = expression;
    for (; *element != OPC_EOS; element += elementSize(*element)) {
        const unsigned char opcode = *element;
        if (opcode == OPC_END) {
            return {!taken && runLength == 0 ? MatchShortcut::Kind::everyName
                                             : MatchShortcut::Kind::search,
                    nullptr, 0};
        }
        if (opcode == OPC_CHAR) {
            run = runLength == 0 ? element : run;
            ++runLength;
            continue;
        }
        taken = taken || runLength > 0 || (opcode != OPC_OPEN && opcode != OPC_CLOSE);
        runLength = 0;
    }
    if (!onlyGroupsFollow(element + 1) || (taken && runLength == 0)) {
        return {};
    }
    if (taken) {
        return {MatchShortcut::Kind::tailFirst, run, runLength};
    }
    return {anchored ? MatchShortcut::Kind::wholeName : MatchShortcut::Kind::tailDecides, run,
            runLength};
}

}  // namespace talmo
