#include "printers/json_printer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "archive/member_source.h"
#include "match/utf8.h"

namespace talmo {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The version a reader needs for Zip64 values, and what 32-bit size fields can hold.
constexpr std::uint16_t ZIP64_VERSION = 45;
constexpr std::uint64_t LARGEST_32_BIT_SIZE = 0xfffffffe;
// The most bytes one byte of a name becomes: "\u001f" in a string; base64 and U+FFFD for a
// byte that is not UTF-8 take less.
constexpr std::size_t ESCAPE_GROWTH = 6;
constexpr std::string_view TEXT_OPENING = "{\"text\":\"";
constexpr std::string_view BYTES_OPENING = "{\"bytes\":\"";
constexpr std::string_view NAME_CLOSING = "\"}";

// Names are scanned eight bytes at a time: a byte's bit 7 in the word tells whether it needs
// an escape.
using Word = std::uint64_t;
constexpr Word ONES = 0x0101010101010101;
constexpr Word HIGH_BITS = ONES * 0x80;

// Whether the byte stands for itself inside a JSON string: printable ASCII but the quote and
// the backslash.
constexpr auto PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) {
        plain[byte] = byte != '"' && byte != '\\';
    }
    return plain;
}();

bool isPlainAscii(char c) {
    return PLAIN_BYTES[static_cast<unsigned char>(c)];
}

// Bit 7 of each byte of word that does not stand for itself: a control byte, the quote, the
// backslash or a byte above 0x7f. Each byte is worked out on its low seven bits, which never
// carry into the next byte.
Word bytesToEscape(Word word) {
    const Word low = word & ~HIGH_BITS;
    const Word printable = (low + ONES * (0x80 - 0x20)) & HIGH_BITS;
    const Word notQuote = ((low ^ (ONES * '"')) + ONES * 0x7f) & HIGH_BITS;
    const Word notBackslash = ((low ^ (ONES * '\\')) + ONES * 0x7f) & HIGH_BITS;
    return ~(printable & notQuote & notBackslash & ~word) & HIGH_BITS;
}

// How many bytes of the word, in memory order, come before the first one marked.
std::size_t bytesBeforeMark(Word marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    } else {
        return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
    }
}

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Writes an ASCII byte that does not stand for itself as JSON string content.
char* putEscaped(char* at, unsigned char byte) {
    at[0] = '\\';
    switch (byte) {
        case '"':
        case '\\':
            at[1] = static_cast<char>(byte);
            return at + 2;
        case '\n':
            at[1] = 'n';
            return at + 2;
        case '\t':
            at[1] = 't';
            return at + 2;
        case '\r':
            at[1] = 'r';
            return at + 2;
        default:
            break;
    }
    const char unicode[] = {'u', '0', '0', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xf]};
    return put(at + 1, {unicode, sizeof unicode});
}

// What a string does with a byte that begins no well-formed UTF-8 sequence.
enum class NotUtf8 {
    refuse,   // the text is no string: nothing is written
    replace,  // the byte becomes U+FFFD
};

// Copies the bytes from `from` on that stand for themselves, up to the first that does not or
// to end, and moves both positions past them. Most names are copied whole a word at a time:
// each word is stored whole, and what follows its first byte to escape is written over later.
// A byte written stands for at least one byte read, so a word stored never passes the end of
// the room. The last bytes come with the word that ends at end, stored over the bytes before
// them, which were plain and so were copied as they are just before at.
void copyPlainRun(char*& at, const char*& from, const char* begin, const char* end) {
    constexpr auto WORD = static_cast<std::ptrdiff_t>(sizeof(Word));
    Word word;
    for (; end - from >= WORD; from += WORD, at += WORD) {
        std::memcpy(&word, from, sizeof word);
        std::memcpy(at, &word, sizeof word);
        const Word marks = bytesToEscape(word);
        if (marks != 0) {
            const std::size_t plain = bytesBeforeMark(marks);
            from += plain;
            at += plain;
            return;
        }
    }
    const std::ptrdiff_t left = end - from;
    if (left > 0 && end - begin >= WORD) {
        std::memcpy(&word, end - WORD, sizeof word);
        if (bytesToEscape(word) == 0) {
            std::memcpy(at + left - WORD, &word, sizeof word);
            at += left;
            from = end;
            return;
        }
    }
    for (; from != end && isPlainAscii(*from); ++from) {
        *at++ = *from;
    }
}

// Writes text as the content of a JSON string, in room for ESCAPE_GROWTH bytes for each of
// its bytes; the end of what it wrote, or null when notUtf8 refuses the text.
char* putStringContent(char* at, std::string_view text, NotUtf8 notUtf8) {
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from != end) {
        copyPlainRun(at, from, text.data(), end);
        if (from == end) {
            break;
        }
        const auto byte = static_cast<unsigned char>(*from);
        if (byte < 0x80) {
            at = putEscaped(at, byte);
            ++from;
            continue;
        }
        const std::size_t length =
            utf8SequenceAt(text, static_cast<std::size_t>(from - text.data()));
        if (length == 0) {
            if (notUtf8 == NotUtf8::refuse) {
                return nullptr;
            }
            at = put(at, "\xef\xbf\xbd");
            ++from;
            continue;
        }
        at = put(at, {from, length});
        from += length;
    }
    return at;
}

char* putBase64(char* at, std::string_view bytes) {
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    for (; left >= 3; left -= 3, from += 3) {
        const std::uint32_t group = (from[0] << 16) | (from[1] << 8) | from[2];
        at[0] = BASE64_DIGITS[group >> 18];
        at[1] = BASE64_DIGITS[(group >> 12) & 0x3f];
        at[2] = BASE64_DIGITS[(group >> 6) & 0x3f];
        at[3] = BASE64_DIGITS[group & 0x3f];
        at += 4;
    }
    if (left == 0) {
        return at;
    }
    const std::uint32_t group = (from[0] << 16) | (left == 2 ? from[1] << 8 : 0);
    at[0] = BASE64_DIGITS[group >> 18];
    at[1] = BASE64_DIGITS[(group >> 12) & 0x3f];
    at[2] = left == 2 ? BASE64_DIGITS[(group >> 6) & 0x3f] : '=';
    at[3] = '=';
    return at + 4;
}

// Appends what put writes in room bytes.
template <typename Put>
void appendWritten(std::string& out, std::size_t room, Put&& put) {
    const std::size_t before = out.size();
    out.resize(before + room);
    char* const end = put(out.data() + before);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Appends text, valid UTF-8 or with each invalid byte replaced, as a quoted JSON string.
void appendQuoted(std::string& out, std::string_view text) {
    appendWritten(out, ESCAPE_GROWTH * text.size() + 2, [&](char* at) {
        *at = '"';
        char* const end = putStringContent(at + 1, text, NotUtf8::replace);
        *end = '"';
        return end + 1;
    });
}

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto converted = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, converted.ptr);
}

// "00", "01", ... "99": numbers are written two digits at a time.
constexpr auto DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the two decimal digits of a value below 100.
void putTwoDigits(char* at, unsigned value) {
    std::memcpy(at, &DIGIT_PAIRS[2 * value], 2);
}

// 0 and the powers of ten from 10 up, to tell a number's count of digits.
constexpr auto DIGIT_STEPS = [] {
    std::array<std::uint64_t, 20> steps{};
    std::uint64_t power = 1;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        power *= 10;
        steps[i] = power;
    }
    return steps;
}();

// Writes value in decimal, in the width of its own type (the 32-bit fields go faster).
template <typename Unsigned>
char* putNumber(char* at, Unsigned value) {
    // 1233 / 4096 is log10(2) to five places: a guess from the bits, one short or right.
    const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
    char* const end = at + guess + (value >= DIGIT_STEPS[guess] ? 1 : 0);
    char* digit = end;
    for (; value >= 100; value /= 100) {
        digit -= 2;
        putTwoDigits(digit, static_cast<unsigned>(value % 100));
    }
    if (value >= 10) {
        putTwoDigits(digit - 2, static_cast<unsigned>(value));
    } else {
        digit[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// "YYYY-MM-DDTHH:MM:SS" in quotes, the DOS fields as stored; none exceeds its digits.
char* putModified(char* at, const LocalHeader& header) {
    const unsigned year = 1980 + (header.modDate >> 9);
    std::memcpy(at, "\"YYYY-MM-DDTHH:MM:SS\"", 21);
    putTwoDigits(at + 1, year / 100);
    putTwoDigits(at + 3, year % 100);
    putTwoDigits(at + 6, (header.modDate >> 5) & 0x0f);
    putTwoDigits(at + 9, header.modDate & 0x1f);
    putTwoDigits(at + 12, header.modTime >> 11);
    putTwoDigits(at + 15, (header.modTime >> 5) & 0x3f);
    putTwoDigits(at + 18, (header.modTime & 0x1f) * 2);
    return at + 21;
}

// The end of a member line, its three flags written out, for each of their eight values: one
// copy of a fixed size writes it.
struct FlagsText {
    static constexpr std::size_t ROOM = 64;
    std::array<char, ROOM> text{};
    std::size_t size = 0;
};

constexpr FlagsText flagsText(bool encrypted, bool dataDescriptor, bool zip64) {
    FlagsText flags;
    const auto add = [&flags](std::string_view piece) {
        for (const char c : piece) {
            flags.text[flags.size++] = c;
        }
    };
    const auto truth = [](bool value) { return value ? "true" : "false"; };
    add(",\"encrypted\":");
    add(truth(encrypted));
    add(",\"data_descriptor\":");
    add(truth(dataDescriptor));
    add(",\"zip64\":");
    add(truth(zip64));
    add("}");
    return flags;
}

// Indexed by encrypted * 4 + data descriptor * 2 + Zip64.
constexpr std::array<FlagsText, 8> FLAGS_TEXTS = [] {
    std::array<FlagsText, 8> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = flagsText((i & 4) != 0, (i & 2) != 0, (i & 1) != 0);
    }
    return texts;
}();

// Whether the member's sizes need Zip64: its header asks for the version that reads them, or
// a size does not fit 32 bits.
bool needsZip64(const LocalHeader& header) {
    return header.versionNeeded >= ZIP64_VERSION || header.compressedSize > LARGEST_32_BIT_SIZE ||
           header.uncompressedSize > LARGEST_32_BIT_SIZE;
}

// Room enough for the fields behind a member's name: before the flags, 58 bytes of keys, 55
// digits at most and the date's 21.
constexpr std::size_t MEMBER_FIELDS_ROOM = 134 + FlagsText::ROOM;

// Writes the fields behind a member's name, to the end of its object.
char* putMemberFields(char* at, const LocalHeader& header) {
    at = put(at, ",\"size\":");
    at = putNumber(at, header.uncompressedSize);
    at = put(at, ",\"compressed_size\":");
    at = putNumber(at, header.compressedSize);
    at = put(at, ",\"method\":");
    at = putNumber<std::uint32_t>(at, header.method);
    at = put(at, ",\"crc32\":");
    at = putNumber(at, header.crc);
    at = put(at, ",\"modified\":");
    at = putModified(at, header);
    const FlagsText& flags = FLAGS_TEXTS[((header.flags & FLAG_ENCRYPTED) != 0 ? 4 : 0) +
                                         ((header.flags & FLAG_DATA_DESCRIPTOR) != 0 ? 2 : 0) +
                                         (needsZip64(header) ? 1 : 0)];
    std::memcpy(at, flags.text.data(), FlagsText::ROOM);
    return at + flags.size;
}

// Writes a member's line, without its line end, behind the prefix made for its archive.
char* putMemberLine(char* at, std::string_view prefix, const FoundEntry& entry) {
    return putMemberFields(putJsonName(put(at, prefix), entry.name), entry.header);
}

void appendChain(std::string& out, std::span<const std::string> chain) {
    out += '[';
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonName(out, chain[i]);
    }
    out += ']';
}

}  // namespace

std::size_t jsonNameRoom(std::size_t size) {
    return BYTES_OPENING.size() + ESCAPE_GROWTH * size + NAME_CLOSING.size();
}

char* putJsonName(char* at, std::string_view name) {
    if (char* end = putStringContent(put(at, TEXT_OPENING), name, NotUtf8::refuse)) {
        return put(end, NAME_CLOSING);
    }
    return put(putBase64(put(at, BYTES_OPENING), name), NAME_CLOSING);
}

void appendJsonName(std::string& out, std::string_view name) {
    appendWritten(out, jsonNameRoom(name.size()),
                  [name](char* at) { return putJsonName(at, name); });
}

std::string jsonSummaryLine(const RunSummary& summary) {
    std::string line = "{\"type\":\"summary\",\"archives\":";
    appendNumber(line, summary.archives);
    line += ",\"selected\":";
    appendNumber(line, summary.selected);
    line += ",\"troubles\":";
    appendNumber(line, summary.troubles);
    line += ",\"status\":";
    appendNumber(line, static_cast<std::uint64_t>(summary.status));
    line += "}\n";
    return line;
}

const std::string& JsonPrinter::archiveObject(std::string_view archive) {
    if (!archiveKnown || archiveName != archive) {
        archiveName = archive;
        archiveJson.clear();
        appendJsonName(archiveJson, archive);
        archiveKnown = true;
    }
    return archiveJson;
}

bool JsonPrinter::printEntry(const FoundEntry& entry) {
    if (archivesOnly) {
        line.clear();
        line += "{\"type\":\"archive\",\"archive\":";
        line += archiveObject(entry.archive);
        line += '}';
        listing.writeLine(line);
        return true;
    }
    const std::string& head = memberPrefix(entry.archive, entry.chain);
    const std::size_t room = head.size() + jsonNameRoom(entry.name.size()) + MEMBER_FIELDS_ROOM;
    if (char* at = listing.lineRoom(room)) {
        listing.endLineAt(putMemberLine(at, head, entry));
        return false;
    }
    // A line that could be longer than the listing's buffer, behind a long chain.
    line.clear();
    appendWritten(line, room, [&](char* at) { return putMemberLine(at, head, entry); });
    listing.writeLine(line);
    return false;
}

const std::string& JsonPrinter::remadePrefix(std::string_view archive,
                                             std::span<const std::string> chain) {
    if (!prefixKnown || prefixArchive != archive || !std::ranges::equal(prefixChain, chain)) {
        prefixArchive = archive;
        prefixChain.assign(chain.begin(), chain.end());
        prefix.assign("{\"type\":\"member\",\"archive\":");
        prefix += archiveObject(archive);
        prefix += ",\"chain\":";
        appendChain(prefix, chain);
        prefix += ",\"name\":";
        prefixKnown = true;
    }
    return prefix;
}

void JsonPrinter::showTrouble(const Trouble& trouble, std::string_view said) {
    line.clear();
    line += "{\"type\":\"trouble\",\"archive\":";
    if (trouble.archive.empty()) {
        line += "null";
    } else {
        appendJsonName(line, trouble.archive);
    }
    line += ",\"chain\":";
    appendChain(line, trouble.chain);
    line += ",\"kind\":\"";
    line += troubleKindName(trouble.kind);
    line += "\",\"detail\":";
    appendQuoted(line, trouble.detail);
    line += ",\"message\":";
    appendQuoted(line, said);
    line += '}';
    listing.writeLine(line);
}

}  // namespace talmo
