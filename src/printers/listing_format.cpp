#include "printers/listing_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "match/utf8.h"
#include "path/canonical_path.h"
#include "path/file_name.h"
#include "path/url_name.h"
#include "platform/platform.h"

namespace talmo {

namespace {

constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Month fields 0 and 13 to 15 occur in entries without a date; the text keeps its shape.
const char* monthNameOf(int month) {
    return month >= 1 && month <= 12 ? monthNames[month - 1] : "???";
}

// Writes the two decimal digits of a value below 100.
void putTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// "dd/Mon/yyyy". Every field of a DOS date fits its digits, so no formatting call is needed.
std::string dateTextOf(std::uint16_t dosDate) {
    const int day = dosDate & 0x1f;
    const int month = (dosDate >> 5) & 0x0f;
    const int year = 1980 + (dosDate >> 9);
    char text[11];
    putTwoDigits(text, day);
    text[2] = '/';
    std::memcpy(text + 3, monthNameOf(month), 3);
    text[6] = '/';
    putTwoDigits(text + 7, year / 100);
    putTwoDigits(text + 9, year % 100);
    return std::string(text, sizeof text);
}

// "hh:mm:ss", the fields as stored; none exceeds two digits.
std::string timeTextOf(std::uint16_t dosTime) {
    const int hours = dosTime >> 11;
    const int minutes = (dosTime >> 5) & 0x3f;
    const int seconds = (dosTime & 0x1f) * 2;
    char text[8];
    putTwoDigits(text, hours);
    text[2] = ':';
    putTwoDigits(text + 3, minutes);
    text[5] = ':';
    putTwoDigits(text + 6, seconds);
    return std::string(text, sizeof text);
}

std::string sizeTextOf(std::uint64_t size) {
    char digits[32];
    const auto converted = std::to_chars(digits, digits + sizeof digits, size);
    std::string text(digits, converted.ptr);
    groupThousands(text);
    return text;
}

// Bytes that drive a terminal: C0 controls but NUL, DEL, and the C1 range, which as a byte
// of its own is a C1 control on terminals that take 8-bit controls (0x9B starts a sequence).
bool mayDriveATerminal(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 1 && byte <= 31) || (byte >= 127 && byte <= 0x9F);
}

// Appends one byte as cat -v shows it: "^" and the byte plus 64 for 1 to 31 ("^[" for ESC),
// "^?" for DEL, "M-" and the form of the byte less 128 for 128 and above ("M-^[" for 0x9B).
void appendCatVisible(std::string& shown, unsigned char byte) {
    if (byte >= 0x80) {
        shown += "M-";
        byte -= 0x80;
    }
    if (byte < 32 || byte == 127) {
        shown += '^';
        shown += byte == 127 ? '?' : static_cast<char>(byte + 64);
    } else {
        shown += static_cast<char>(byte);
    }
}

// Whether a piece of a name, one UTF-8 character or one byte that begins none, shows as it is:
// a character but a C1 control (U+0080 to U+009F, which a terminal that reads UTF-8 obeys),
// or a byte that cannot drive a terminal.
bool showsAsItIs(std::string_view piece) {
    if (piece.size() == 1) {
        return !mayDriveATerminal(piece[0]);
    }
    return !(static_cast<unsigned char>(piece[0]) == 0xC2 &&
             static_cast<unsigned char>(piece[1]) <= 0x9F);
}

}  // namespace

EntryTexts formatEntryTexts(const LocalHeader& header) {
    return {dateTextOf(header.modDate), timeTextOf(header.modTime),
            sizeTextOf(header.uncompressedSize)};
}

void groupThousands(std::string& digits) {
    const std::size_t count = digits.size();
    if (count <= 3) {
        return;
    }
    // Copies from the last character to the first, from the end of the widened text toward
    // its start, so the text can be its own scratch area.
    digits.resize(count + (count - 1) / 3);
    std::size_t from = count;
    std::size_t to = digits.size();
    std::size_t copied = 0;
    while (from > 0) {
        digits[--to] = digits[--from];
        if (++copied % 3 == 0 && from > 0) {
            digits[--to] = ',';
        }
    }
}

ShortArchiveName shortArchiveNameOf(const std::string& archive) {
    if (isRemoteArchiveName(archive)) {
        const std::string segment = lastPathSegmentOf(archive);
        const char* extension = extensionOf(segment.c_str());
        return {baseNameOf(segment), extension == nullptr ? "" : extension};
    }
    const std::string canonicalName = canonicalPath(backslashSeparated(archive).c_str());
    const char* extension = extensionOf(canonicalName.c_str());
    return {baseNameOf(canonicalName), extension == nullptr ? "" : extension};
}

void writeEntryFields(ListingOutput& out, std::string_view shownName, std::string_view gap,
                      const EntryTexts& texts) {
    out.writeLeftAligned(shownName, NAME_COLUMNS);
    out.write(gap);
    out.writeRightAligned(texts.sizeText, SIZE_COLUMNS);
    out.write("  ");
    out.write(texts.dateText);
    out.write("  ");
    out.write(texts.timeText);
}

void writeShortArchiveName(ListingOutput& out, const ShortArchiveName& shortName) {
    out.writeLeftAligned(shortName.baseName, SHORT_BASE_COLUMNS);
    out.write(".");
    out.write(shortName.extension);
    out.write(": ");
}

std::string_view ListingFormat::terminalForm(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), mayDriveATerminal)) {
        return name;
    }
    displayBuffer.clear();
    for (std::size_t i = 0; i < name.size();) {
        const std::string_view piece =
            name.substr(i, std::max<std::size_t>(utf8SequenceAt(name, i), 1));
        if (showsAsItIs(piece)) {
            displayBuffer += piece;
        } else {
            for (const char c : piece) {
                appendCatVisible(displayBuffer, static_cast<unsigned char>(c));
            }
        }
        i += piece.size();
    }
    return displayBuffer;
}

const ShortArchiveName& ListingFormat::shortNameOf(std::string_view archive) {
    if (!shortNameKnown || shortNameArchive != archive) {
        shortName = shortArchiveNameOf(std::string(archive));
        // Archive names come from the file system too (-r): they may drive a terminal.
        shortName.baseName = std::string(displayedName(shortName.baseName));
        shortName.extension = std::string(displayedName(shortName.extension));
        shortNameArchive = archive;
        shortNameKnown = true;
    }
    return shortName;
}

}  // namespace talmo
