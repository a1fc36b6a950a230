#include "printers/json_printer.h"

#include <array>
#include <charconv>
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

// Whether the byte stands for itself inside a JSON string: printable ASCII but the quote and
// the backslash. A table: names are scanned byte by byte, member by member.
constexpr auto PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x80; ++byte) {
        plain[byte] = byte != '"' && byte != '\\';
    }
    return plain;
}();

bool isPlainAscii(unsigned char byte) {
    return PLAIN_BYTES[byte];
}

// How many bytes from at stand for themselves.
std::size_t plainRunAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isPlainAscii(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return end - at;
}

// Appends an ASCII byte that does not stand for itself as JSON string content.
void appendEscaped(std::string& out, char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(c);
    const char escape[] = {'\\', 'u', '0', '0', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xf]};
    out.append(escape, sizeof escape);
}

// Appends text, valid UTF-8 or with each invalid byte replaced, as a quoted JSON string. Runs
// of bytes that stand for themselves, most names whole, are copied at once.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t plain = plainRunAt(text, at);
        if (plain > 0) {
            out.append(text.substr(at, plain));
            at += plain;
            continue;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            appendEscaped(out, text[at++]);
            continue;
        }
        const std::size_t length = utf8SequenceAt(text, at);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            ++at;
            continue;
        }
        out.append(text.substr(at, length));
        at += length;
    }
    out += '"';
}

void appendBase64(std::string& out, std::string_view bytes) {
    std::size_t at = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (; bytes.size() - at >= 3; at += 3) {
        const std::uint32_t group = (byte(at) << 16) | (byte(at + 1) << 8) | byte(at + 2);
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += BASE64_DIGITS[(group >> shift) & 0x3f];
        }
    }
    const std::size_t left = bytes.size() - at;
    if (left == 0) {
        return;
    }
    const std::uint32_t group = (byte(at) << 16) | (left == 2 ? byte(at + 1) << 8 : 0);
    out += BASE64_DIGITS[(group >> 18) & 0x3f];
    out += BASE64_DIGITS[(group >> 12) & 0x3f];
    out += left == 2 ? BASE64_DIGITS[(group >> 6) & 0x3f] : '=';
    out += '=';
}

void appendNumber(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto converted = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, converted.ptr);
}

// Room enough for the fields behind a member's name: six numbers of up to 20 digits, the
// date, the flags and their keys.
constexpr std::size_t MEMBER_FIELDS_ROOM = 256;

char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* putNumber(char* at, std::uint64_t value) {
    return std::to_chars(at, at + 20, value).ptr;
}

// Writes the two decimal digits of a value below 100.
void putTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DDTHH:MM:SS" in quotes, the DOS fields as stored; none exceeds its digits.
char* putModified(char* at, const LocalHeader& header) {
    const int year = 1980 + (header.modDate >> 9);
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

// Whether the member's sizes need Zip64: its header asks for the version that reads them, or
// a size does not fit 32 bits.
bool needsZip64(const LocalHeader& header) {
    return header.versionNeeded >= ZIP64_VERSION || header.compressedSize > LARGEST_32_BIT_SIZE ||
           header.uncompressedSize > LARGEST_32_BIT_SIZE;
}

}  // namespace

void appendJsonName(std::string& out, std::string_view name) {
    if (plainRunAt(name, 0) == name.size()) {
        out += "{\"text\":\"";
        out.append(name);
        out += "\"}";
        return;
    }
    if (isUtf8(name)) {
        out += "{\"text\":";
        appendQuoted(out, name);
    } else {
        out += "{\"bytes\":\"";
        appendBase64(out, name);
        out += '"';
    }
    out += '}';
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
    line.clear();
    if (archivesOnly) {
        line += "{\"type\":\"archive\",\"archive\":";
        line += archiveObject(entry.archive);
        line += '}';
        listing.writeLine(line);
        return true;
    }
    const LocalHeader& header = entry.header;
    listing.write(memberPrefix(entry.archive, entry.chain));
    appendJsonName(line, entry.name);
    listing.write(line);
    // The fields behind the name, written in place.
    char fields[MEMBER_FIELDS_ROOM];
    char* at = fields;
    at = put(at, ",\"size\":");
    at = putNumber(at, header.uncompressedSize);
    at = put(at, ",\"compressed_size\":");
    at = putNumber(at, header.compressedSize);
    at = put(at, ",\"method\":");
    at = putNumber(at, header.method);
    at = put(at, ",\"crc32\":");
    at = putNumber(at, header.crc);
    at = put(at, ",\"modified\":");
    at = putModified(at, header);
    at = put(at, ",\"encrypted\":");
    at = put(at, (header.flags & FLAG_ENCRYPTED) != 0 ? "true" : "false");
    at = put(at, ",\"data_descriptor\":");
    at = put(at, (header.flags & FLAG_DATA_DESCRIPTOR) != 0 ? "true" : "false");
    at = put(at, ",\"zip64\":");
    at = put(at, needsZip64(header) ? "true}" : "false}");
    listing.writeLine({fields, static_cast<std::size_t>(at - fields)});
    return false;
}

const std::string& JsonPrinter::memberPrefix(std::string_view archive,
                                             std::span<const std::string> chain) {
    if (!chain.empty()) {
        chained.assign("{\"type\":\"member\",\"archive\":");
        chained += archiveObject(archive);
        chained += ",\"chain\":";
        appendChain(chained, chain);
        chained += ",\"name\":";
        return chained;
    }
    if (!prefixKnown || prefixArchive != archive) {
        prefixArchive = archive;
        prefix.assign("{\"type\":\"member\",\"archive\":");
        prefix += archiveObject(archive);
        prefix += ",\"chain\":[],\"name\":";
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
