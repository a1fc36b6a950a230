#include "match/compiler.h"

#include <cstring>

namespace talmo {

int compileError = 0;
constexpr const char* const compileErrorText[COMPILE_ERROR_COUNT] = {
    "perfect expression",      "[, ] mismatch",         "\\(, \\) mismatch",
    "\\{ with invalid number", "\\{ with too many ','", "\\{, \\} mismatch",
    "\\{ inverted range \\}",  "\\digit undefined",     "expression buffer too small",
    "too many '\\('",          "\\{ range > 255",
};
static_assert(compileErrorText[COMPILE_ERROR_COUNT - 1] != nullptr, "one text per error number");

namespace {

// The error numbers, which index compileErrorText.
enum CompileErrorNumber : int {
    PERFECT = 0,
    CLASS_MISMATCH = 1,
    GROUP_MISMATCH = 2,
    COUNT_INVALID_NUMBER = 3,
    COUNT_TOO_MANY_COMMAS = 4,
    COUNT_MISMATCH = 5,
    COUNT_INVERTED = 6,
    // 7, "\digit undefined", is never raised: the syntax has no back-references.
    BUFFER_TOO_SMALL = 8,
    TOO_MANY_GROUPS = 9,
    COUNT_TOO_LARGE = 10,
};

constexpr int MAX_GROUPS = 8;
constexpr std::size_t CLASS_ELEMENT_SIZE = 1 + CLASS_BITMAP_SIZE;

// Where one compilation stands.
struct Compilation {
    const char* text;            // the character being read; on failure, where stopAt points
    unsigned char* out;          // where the next element goes
    unsigned char* bound;        // the last byte that may be written
    char delimiter;              // ends the expression, as NUL does
    unsigned char* lastElement;  // the element a "*" or "\{" would modify, or null
    int groupsOpened;
    int openGroups[MAX_GROUPS];
    int openGroupCount;
    bool foldsLetters;  // a letter stands for both of its cases
};

// How far the output position lies before bound; the room checks compare it.
std::size_t bytesBeforeBound(const Compilation& c) {
    return c.out < c.bound ? static_cast<std::size_t>(c.bound - c.out) : 0;
}

// NUL and the delimiter end an expression where an element would begin.
bool endsExpression(const Compilation& c, char ch) {
    return ch == '\0' || ch == c.delimiter;
}

// Whether a "*" or "\{" here modifies lastElement rather than being a literal character.
bool lastElementRepeatable(const Compilation& c) {
    if (c.lastElement == nullptr) {
        return false;
    }
    const unsigned char opcode = *c.lastElement;
    return opcode == OPC_CHAR || opcode == OPC_ANY || opcode == OPC_CLASS;
}

// Writes OPC_CHAR and its character; the second byte may land on bound.
void writeCharacter(Compilation& c, char ch) {
    c.out[0] = OPC_CHAR;
    c.out[1] = static_cast<unsigned char>(ch);
    c.out += 2;
}

// A literal that becomes the element a later "*" or "\{" modifies, though it stands where a
// modifier was expected.
void writeModifierAsCharacter(Compilation& c, char ch) {
    c.lastElement = c.out;
    writeCharacter(c, ch);
}

// Sets the bit of a byte value, each of the 256 its own.
void addMember(unsigned char* bitmap, unsigned char code) {
    bitmap[code >> 3] |= bitTable[code & 7];
}

// Range ends compare as signed bytes, so a start of 128 or more runs through 255 and 0.
int signedCode(char ch) {
    const int code = static_cast<unsigned char>(ch);
    return code < 128 ? code : code - 256;
}

// Adds the values from start up to end - 1 when end is above start, none otherwise.
void addRangeBelow(unsigned char* bitmap, char start, char end) {
    for (int value = signedCode(start); value < signedCode(end); ++value) {
        addMember(bitmap, static_cast<unsigned char>(value));
    }
}

// Inverts every bit; NUL stays out of every class.
void negate(unsigned char* bitmap) {
    for (std::size_t i = 0; i < CLASS_BITMAP_SIZE; ++i) {
        bitmap[i] = static_cast<unsigned char>(~bitmap[i]);
    }
    bitmap[0] &= static_cast<unsigned char>(~bitTable[0]);
}

// Reads the members up to the closing "]" and leaves text on it.
int readClassMembers(Compilation& c, unsigned char* bitmap) {
    bool hasPrevious = false;
    char previous = 0;
    for (;;) {
        char ch = *c.text;
        if (endsExpression(c, ch)) {
            return CLASS_MISMATCH;
        }
        if (ch == '-' && hasPrevious) {
            ++c.text;
            const char end = *c.text;
            if (end == ']') {
                addMember(bitmap, '-');
                return PERFECT;
            }
            if (end == '\0') {
                return CLASS_MISMATCH;
            }
            addRangeBelow(bitmap, previous, end);
            ch = end;
        }
        addMember(bitmap, static_cast<unsigned char>(ch));
        previous = ch;
        hasPrevious = true;
        ++c.text;
        if (*c.text == ']') {
            return PERFECT;
        }
    }
}

// Writes OPC_CLASS and an empty bitmap at out, leaving out in place; gives the bitmap, or
// null when a class does not fit before bound.
unsigned char* startClass(Compilation& c) {
    if (bytesBeforeBound(c) <= CLASS_ELEMENT_SIZE) {
        return nullptr;
    }
    c.out[0] = OPC_CLASS;
    std::memset(c.out + 1, 0, CLASS_BITMAP_SIZE);
    return c.out + 1;
}

// A literal character; folded, a letter becomes the class of its two cases.
int writeLiteral(Compilation& c, char ch) {
    const auto code = static_cast<unsigned char>(ch);
    if (!c.foldsLetters || !isFoldableLetter(code)) {
        writeCharacter(c, ch);
        return PERFECT;
    }
    unsigned char* bitmap = startClass(c);
    if (bitmap == nullptr) {
        return BUFFER_TOO_SMALL;
    }
    addMember(bitmap, code);
    foldLetterBits(bitmap);
    c.out += CLASS_ELEMENT_SIZE;
    return PERFECT;
}

// A class, from "[" through its closing "]".
int compileClass(Compilation& c) {
    unsigned char* bitmap = startClass(c);
    if (bitmap == nullptr) {
        return BUFFER_TOO_SMALL;
    }
    ++c.text;
    const bool negated = *c.text == '^';
    if (negated) {
        ++c.text;
    }
    if (const int error = readClassMembers(c, bitmap)) {
        return error;
    }
    if (c.foldsLetters) {
        foldLetterBits(bitmap);
    }
    if (negated) {
        negate(bitmap);
    }
    ++c.text;
    c.out += CLASS_ELEMENT_SIZE;
    return PERFECT;
}

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Reads the digits up to the first "," or "\" and leaves text on that character.
int readCount(Compilation& c, unsigned& value) {
    value = 0;
    while (*c.text != ',' && *c.text != '\\') {
        if (!isDigit(*c.text)) {
            return COUNT_INVALID_NUMBER;
        }
        if (value <= COUNT_UNBOUNDED) {
            value = value * 10 + static_cast<unsigned>(*c.text - '0');
        }
        ++c.text;
    }
    return value > COUNT_UNBOUNDED ? COUNT_TOO_LARGE : PERFECT;
}

// Reads "\{m\}", "\{m,\}" or "\{m,n\}" (either number may be empty) and writes the minimum and
// maximum behind lastElement.
int compileCount(Compilation& c) {
    *c.lastElement |= OPF_REPEAT | OPF_COUNTED;
    c.text += 2;
    unsigned minimum = 0;
    if (const int error = readCount(c, minimum)) {
        return error;
    }
    unsigned maximum = minimum;
    bool sawComma = false;
    while (*c.text == ',') {
        if (sawComma) {
            return COUNT_TOO_MANY_COMMAS;
        }
        sawComma = true;
        ++c.text;
        if (*c.text == '\\') {
            maximum = COUNT_UNBOUNDED;
        } else if (const int error = readCount(c, maximum)) {
            return error;
        }
    }
    ++c.text;
    if (*c.text != '}') {
        return COUNT_MISMATCH;
    }
    if (maximum < minimum) {
        return COUNT_INVERTED;
    }
    ++c.text;
    c.out[0] = static_cast<unsigned char>(minimum);
    c.out[1] = static_cast<unsigned char>(maximum);
    c.out += 2;
    return PERFECT;
}

// "\(": numbers the group in the order the groups open.
int openGroup(Compilation& c) {
    ++c.text;
    if (c.groupsOpened == MAX_GROUPS) {
        return TOO_MANY_GROUPS;
    }
    ++c.text;
    c.openGroups[c.openGroupCount++] = c.groupsOpened;
    c.out[0] = OPC_OPEN;
    c.out[1] = static_cast<unsigned char>(c.groupsOpened++);
    c.out += 2;
    return PERFECT;
}

// "\)": closes the innermost open group.
int closeGroup(Compilation& c) {
    ++c.text;
    if (c.openGroupCount == 0) {
        return GROUP_MISMATCH;
    }
    ++c.text;
    c.out[0] = OPC_CLOSE;
    c.out[1] = static_cast<unsigned char>(c.openGroups[--c.openGroupCount]);
    c.out += 2;
    return PERFECT;
}

// A backslash: a group, a count, or the next character taken literally.
int compileEscape(Compilation& c) {
    const char next = c.text[1];
    if (next == '\0') {
        writeCharacter(c, '\\');
        ++c.text;
        return PERFECT;
    }
    if (next == '(') {
        return openGroup(c);
    }
    if (next == ')') {
        return closeGroup(c);
    }
    if (next == '{') {
        if (lastElementRepeatable(c)) {
            return compileCount(c);
        }
        writeModifierAsCharacter(c, '{');
    } else if (const int error = writeLiteral(c, next)) {
        return error;
    }
    c.text += 2;
    return PERFECT;
}

// Translates the element at text, or modifies lastElement for "*" and "\{".
int compileElement(Compilation& c) {
    const char ch = *c.text;
    switch (ch) {
        case '$':
            if (endsExpression(c, c.text[1])) {
                *c.out++ = OPC_EOS;
            } else {
                writeCharacter(c, '$');
            }
            break;
        case '.':
            *c.out++ = OPC_ANY;
            break;
        case '*':
            if (lastElementRepeatable(c)) {
                *c.lastElement |= OPF_REPEAT;
            } else {
                writeModifierAsCharacter(c, '*');
            }
            break;
        case '[':
            return compileClass(c);
        case '\\':
            return compileEscape(c);
        default:
            if (const int error = writeLiteral(c, ch)) {
                return error;
            }
            break;
    }
    ++c.text;
    return PERFECT;
}

// Whether the text starts with "*" or "\{", which may modify lastElement.
bool isModifier(const char* text) {
    return text[0] == '*' || (text[0] == '\\' && text[1] == '{');
}

// Compiles elements up to the NUL or delimiter and writes OPC_END there.
int compileElements(Compilation& c) {
    for (;;) {
        if (bytesBeforeBound(c) == 0) {
            return BUFFER_TOO_SMALL;
        }
        if (endsExpression(c, *c.text)) {
            *c.out++ = OPC_END;
            return PERFECT;
        }
        if (!isModifier(c.text)) {
            c.lastElement = c.out;
        }
        if (const int error = compileElement(c)) {
            return error;
        }
    }
}

}  // namespace

unsigned char* compileExpression(const char* source, unsigned char* out, unsigned char* bound,
                                 char delimiter, const char** stopAt, bool* anchored,
                                 LetterCase letterCase) {
    Compilation c{
        source, out, bound, delimiter, nullptr, 0, {}, 0, letterCase == LetterCase::folded};
    const bool startsAnchored = *c.text == '^';
    if (anchored != nullptr) {
        *anchored = startsAnchored;
    }
    if (startsAnchored) {
        ++c.text;
    }
    compileError = compileElements(c);
    if (stopAt != nullptr) {
        *stopAt = c.text;
    }
    return compileError == PERFECT ? c.out : nullptr;
}

}  // namespace talmo
