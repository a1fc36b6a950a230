/*
 * Turns the raw fields of a ZIP local header and the names of entries and archives into the text
 * of a listing line, and writes that text to a C stream. The free functions keep no state.
 * ListingFormat holds a display buffer and the last short archive name, and hands out references
 * to them, so a later call can change what an earlier one returned.
 */
#include "search/listing_format.h"

#include <algorithm>
#include <charconv>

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

std::string dateTextOf(std::uint16_t dosDate) {
    // The day takes the low 5 bits, the month the next 4 and the years since 1980 the top 7:
    // 0x5A21 gives 01/Jan/2025.
    const int day = dosDate & 0x1f;
    const int month = (dosDate >> 5) & 0x0f;
    const int year = 1980 + (dosDate >> 9);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%3s/%04d", day, monthNameOf(month), year);
    return text;
}

std::string timeTextOf(std::uint16_t dosTime) {
    const int hours = dosTime >> 11;
    const int minutes = (dosTime >> 5) & 0x3f;
    // Five bits can't count to 59, so seconds are stored halved and an odd second never shows.
    const int seconds = (dosTime & 0x1f) * 2;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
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
    // With "1234567" the text grows from 7 to 9 characters, and a comma goes in after 567 and
    // after 234, giving "1,234,567".
    std::size_t from = count;
    std::size_t to = digits.size();
    std::size_t copied = 0;
    while (from > 0) {
        digits[--to] = digits[--from];
        // Testing from keeps "123456" from getting a comma in front, for which no room was made.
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

void writeEntryFields(std::FILE* out, const std::string& shownName, const char* gap,
                      const EntryTexts& texts, char end) {
    std::fprintf(out, "%-12s%s%12s  %s  %s%c", shownName.c_str(), gap, texts.sizeText.c_str(),
                 texts.dateText.c_str(), texts.timeText.c_str(), end);
}

void writeShortArchiveName(std::FILE* out, const ShortArchiveName& shortName) {
    std::fprintf(out, "%-8s.%s: ", shortName.baseName.c_str(), shortName.extension.c_str());
}

const std::string& ListingFormat::displayedName(const std::string& name) {
    // The common case returns the caller's own string, so name must outlive the result.
    if (!caret || std::none_of(name.begin(), name.end(), isControlByte)) {
        return name;
    }
    displayBuffer.clear();
    for (const char c : name) {
        if (!isControlByte(c)) {
            displayBuffer += c;
        } else {
            displayBuffer += '^';
            // Adding 64 turns byte 1 into ^A and 27 into ^[; 127 would leave ASCII, hence ^?.
            displayBuffer += c == 127 ? '?' : static_cast<char>(c + 64);
        }
    }
    return displayBuffer;
}

const ShortArchiveName& ListingFormat::shortNameOf(const std::string& archive) {
    // Only one archive is remembered, so the path work is repeated whenever the archive changes.
    if (!shortNameKnown || shortNameArchive != archive) {
        shortName = shortArchiveNameOf(archive);
        shortNameArchive = archive;
        shortNameKnown = true;
    }
    return shortName;
}

}  // namespace talmo
