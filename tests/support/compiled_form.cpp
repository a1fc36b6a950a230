/*
 * Turns spaced hex text into bytes and reads compiled expressions back element by element. An
 * element starts with an opcode whose upper six bits give its kind and whose lower two bits say
 * how it repeats. The dump and the well-formedness check both step with readElement, so an element
 * that cuts the dump short also fails the check. The length walk has only a bare pointer and no
 * size, so it uses the layout table alone and relies on the bytes themselves to stop it.
 */
#include "support/compiled_form.h"

#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace talmo::testing {
namespace {

// One bit for each of the 256 values of a byte: 32 * 8 = 256.
constexpr std::size_t BITMAP_BYTES = 32;

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        // Only lower-case letters are digits here; "1C" throws where "1c" gives 28.
        return ch - 'a' + 10;
    }
    throw std::invalid_argument("not a hex digit");
}

// Lists the bitmap bytes that differ from the more common of 00 and ff.
std::string describeBitmap(const unsigned char* bitmap) {
    std::size_t full = 0;
    for (std::size_t i = 0; i < BITMAP_BYTES; ++i) {
        full += bitmap[i] == 0xff ? 1 : 0;
    }
    // Needs at least 17 bytes of ff to count as mostly full; at a tie of 16 the usual byte is 00
    // and the ff bytes are listed.
    const unsigned char usual = full > BITMAP_BYTES / 2 ? 0xff : 0x00;
    std::string text = usual == 0xff ? "[ff but" : "[";
    for (std::size_t i = 0; i < BITMAP_BYTES; ++i) {
        if (bitmap[i] != usual) {
            char item[16];
            std::snprintf(item, sizeof item, " %zu:%02x", i, bitmap[i]);
            text += item;
        }
    }
    text += " ]";
    return text;
}

// How an element of one kind is laid out after its opcode.
struct Layout {
    const char* name;
    std::size_t operandBytes;
    bool mayRepeat;
};

// Indexed by the kind divided by 4, from OPC_CHAR (4) to OPC_END (28).
constexpr Layout layouts[] = {
    {"?", 0, false},    {"CHAR", 1, true},   {"ANY", 0, true},  {"CLASS", BITMAP_BYTES, true},
    {"OPEN", 1, false}, {"CLOSE", 1, false}, {"EOS", 0, false}, {"END", 0, false},
};

bool layoutOf(unsigned char kind, Layout& layout) {
    // Kind 12 gives index 3, CLASS. Index 0 is only a placeholder in the table, and 32 / 4 = 8 is
    // already past its end.
    const std::size_t index = kind / 4u;
    if (index == 0 || index >= std::size(layouts)) {
        return false;
    }
    layout = layouts[index];
    return true;
}

// Reads the element at i: false when it is unknown or runs past the end.
bool readElement(const std::vector<unsigned char>& form, std::size_t& i, std::string& text) {
    const unsigned char opcode = form[i];
    const unsigned flags = opcode & 3u;
    Layout layout{};
    // Flag value 1 is a star and 3 is a counted repeat; 2 by itself is refused. So is a repeat of
    // a kind that cannot take one: 0x11 is OPEN (16) with flag 1.
    if (!layoutOf(opcode & 0xFC, layout) || flags == 2 || (flags != 0 && !layout.mayRepeat)) {
        char item[8];
        std::snprintf(item, sizeof item, "?%02x", opcode);
        text = item;
        return false;
    }
    const std::size_t countBytes = flags == 3 ? 2 : 0;
    // Checked before an operand or count is read. A counted CLASS, 0x0f, needs 1 + 32 + 2 = 35
    // bytes from i on.
    if (i + 1 + layout.operandBytes + countBytes > form.size()) {
        text = layout.name;
        text += " (cut short)";
        return false;
    }
    const unsigned char* operand = &form[i + 1];
    text = layout.name;
    text += flags == 1 ? "*" : "";
    if (countBytes != 0) {
        const unsigned char* counts = operand + layout.operandBytes;
        char item[16];
        std::snprintf(item, sizeof item, "{%u,%u}", counts[0], counts[1]);
        text += item;
        // The counts are already in the text, so the dump ends with the faulty pair in view, such
        // as "CHAR{5,2}".
        if (counts[1] < counts[0]) {
            return false;
        }
    }
    if (layout.operandBytes == 1) {
        const unsigned char c = operand[0];
        char item[8];
        std::snprintf(item, sizeof item, c >= 0x20 && c < 0x7f ? " '%c'" : " %02x", c);
        text += item;
        // A zero byte ends the subject, so a CHAR of zero could not match; OPEN and CLOSE may
        // carry a zero operand.
        if ((opcode & 0xFC) == 4 && c == 0) {
            return false;
        }
    } else if (layout.operandBytes == BITMAP_BYTES) {
        text += " ";
        text += describeBitmap(operand);
    }
    // Moves on only after success; on each false return i still points at the refused element.
    i += 1 + layout.operandBytes + countBytes;
    return true;
}

}  // namespace

std::vector<unsigned char> hexBytes(std::string_view hex) {
    std::vector<unsigned char> bytes;
    int high = -1;
    for (const char ch : hex) {
        if (ch == ' ') {
            continue;
        }
        const int digit = hexDigit(ch);
        // high is -1 while no digit waits for its partner. For "61" it becomes 6, then 6 * 16 + 1
        // = 97 is stored. Spaces are skipped even between the two digits of a byte.
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return bytes;
}

std::string describeCompiled(const std::vector<unsigned char>& form) {
    std::string text;
    for (std::size_t i = 0; i < form.size();) {
        std::string element;
        const bool known = readElement(form, i, element);
        text += text.empty() ? "" : " | ";
        text += element;
        // A refused element leaves i where it was, so going on would read it again without end.
        if (!known) {
            break;
        }
    }
    return text;
}

std::size_t compiledLength(const unsigned char* begin) {
    std::size_t length = 0;
    for (;;) {
        Layout layout{};
        const unsigned char opcode = begin[length];
        // Walks 04 61 1c from 0 to 2, finds 28 there and returns 3. A kind outside the table also
        // ends the walk and is counted as one byte.
        if (opcode == 28 || !layoutOf(opcode & 0xFC, layout)) {
            return length + 1;
        }
        length += 1 + layout.operandBytes + ((opcode & 3u) == 3 ? 2 : 0);
    }
}

bool isWellFormed(const std::vector<unsigned char>& form) {
    std::size_t i = 0;
    while (i < form.size()) {
        // Noted before the read, because readElement moves i past the element.
        const bool isEnd = form[i] == 28;
        std::string element;
        if (!readElement(form, i, element)) {
            return false;
        }
        if (isEnd) {
            // i is now one past the end element, so bytes after it make the form ill-formed.
            return i == form.size();
        }
    }
    // Reached by an empty form and by one that runs out without an end element.
    return false;
}

}  // namespace talmo::testing
