/*
 * Matches a compiled expression against a NUL-terminated subject by plain backtracking, as a
 * reference to compare another matcher with. referenceFindMatch picks the starting points and
 * matchFrom walks the elements from one of them, calling itself only to try what follows a repeat.
 * The result is just whether there is a match, so group marks are stepped over without recording
 * anything.
 */
#include "support/reference_matcher.h"

namespace talmo::testing {
namespace {

// Opcode values and element layout, written out here rather than taken from the compiler so
// that the two matchers share nothing.
constexpr unsigned char CHAR = 4;
constexpr unsigned char ANY = 8;
constexpr unsigned char CLASS = 12;
constexpr unsigned char OPEN = 16;
constexpr unsigned char CLOSE = 20;
constexpr unsigned char EOS = 24;
constexpr unsigned char END = 28;
constexpr unsigned char REPEAT = 1;
// Used together with REPEAT, which makes flag value 3; two count bytes then follow the element.
constexpr unsigned char COUNTED = 2;
constexpr int BITMAP_BYTES = 32;

int kindOf(const unsigned char* element) {
    return *element & 0xFC;
}

// The length without count bytes, for consuming elements: 33 for CLASS, 1 for ANY and 2 for CHAR.
int ownBytes(const unsigned char* element) {
    const int kind = kindOf(element);
    if (kind == CLASS) {
        return 1 + BITMAP_BYTES;
    }
    return kind == ANY ? 1 : 2;
}

// 1 when character c fails to match a consuming element.
int differs(const unsigned char* element, unsigned char c) {
    switch (kindOf(element)) {
        case CHAR:
            return c == element[1] ? 0 : 1;
        case ANY:
            return c == 0 ? 1 : 0;
        default:
            // The terminator fails even if the bitmap has its bit set, so a repeat cannot run past
            // the end of the subject.
            if (c == 0) {
                return 1;
            }
            // For 'a', 97, this tests bit 97 % 8 = 1 of bitmap byte 97 / 8 = 12; the 1 added to
            // the index skips the opcode.
            return (element[1 + c / 8] & (1 << (c % 8))) ? 0 : 1;
    }
}

int matchFrom(const unsigned char* p, const unsigned char* element) {
    for (;;) {
        const unsigned char opcode = *element;
        if (opcode & REPEAT) {
            int minimum = 0;
            long range = -1;
            const unsigned char* next = element + ownBytes(element);
            if (opcode & COUNTED) {
                minimum = next[0];
                // A maximum of 255 means no upper limit, held as -1. For {2,5} the minimum is 2
                // and the range 3, the number of further characters allowed.
                range = next[1] == 255 ? -1 : next[1] - next[0];
                next += 2;
            }
            for (int i = 0; i < minimum; ++i) {
                if (differs(element, *p)) {
                    return 0;
                }
                ++p;
            }
            // The required characters end here; backing off must not give any of them up.
            const unsigned char* low = p;
            for (long taken = 0; (range < 0 || taken < range) && !differs(element, *p); ++taken) {
                ++p;
            }
            // Tries the longest run first and gives back one character at a time. The test against
            // low comes after the attempt, so taking no extra character is tried too.
            for (const unsigned char* q = p;; --q) {
                if (matchFrom(q, next)) {
                    return 1;
                }
                if (q == low) {
                    return 0;
                }
            }
        }
        switch (opcode) {
            case OPEN:
            case CLOSE:
                element += 2;
                break;
            case END:
                return 1;
            // Consumes nothing: it only requires that the subject has ended.
            case EOS:
                if (*p != 0) {
                    return 0;
                }
                element += 1;
                break;
            default:
                if (differs(element, *p)) {
                    return 0;
                }
                ++p;
                element += ownBytes(element);
                break;
        }
    }
}

}  // namespace

int referenceFindMatch(const char* subject, const unsigned char* expression, bool isAnchored) {
    const auto* p = reinterpret_cast<const unsigned char*>(subject);
    if (isAnchored) {
        return matchFrom(p, expression);
    }
    // The terminator's position is tried as well before giving up, so an expression that matches
    // nothing but the empty end is still found.
    for (;; ++p) {
        if (matchFrom(p, expression)) {
            return 1;
        }
        if (*p == 0) {
            return 0;
        }
    }
}

}  // namespace talmo::testing
