#include "printers/listing_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "path/canonical_path.h"
#include "path/file_name.h"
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

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 1 && byte <= 31) || byte == 127;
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

std::string_view ListingFormat::caretForm(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), isControlByte)) {
        return name;
    }
    displayBuffer.clear();
    for (const char c : name) {
        if (!isControlByte(c)) {
            displayBuffer += c;
        } else {
            displayBuffer += '^';
            displayBuffer += c == 127 ? '?' : static_cast<char>(c + 64);
        }
    }
    return displayBuffer;
}

const ShortArchiveName& ListingFormat::shortNameOf(std::string_view archive) {
    if (!shortNameKnown || shortNameArchive != archive) {
        shortName = shortArchiveNameOf(std::string(archive));
        shortNameArchive = archive;
        shortNameKnown = true;
    }
    return shortName;
}

}  // namespace talmo
