/*
 * Turns one entry's header and name into the report lines that the settings select, and writes
 * them to console.out. reportEntry is the centre: it formats date, time and size once, and only if
 * a selected layout shows them, then passes them to each selected layout in a fixed order. Names
 * go through displayedName on their way out, and the short archive name is kept from one entry to
 * the next. The caret switch, that cache and the display buffer are shared without a lock, so
 * calls must not overlap.
 */
#include "archive/report.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cli/settings.h"
#include "path/canonical_path.h"
#include "path/file_name.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

int caretNotation = 0;
// Holds the short name of one archive, the last asked for; entries reported archive by archive
// thus compute it once per archive.
ShortNameCache shortNameCache;

namespace {

constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Month fields 0 and 13 to 15 occur in entries without a date; the text keeps its shape.
const char* monthNameOf(int month) {
    return month >= 1 && month <= 12 ? monthNames[month - 1] : "???";
}

std::string dateTextOf(std::uint16_t dosDate) {
    const int day = dosDate & 0x1f;
    const int month = (dosDate >> 5) & 0x0f;
    const int year = 1980 + (dosDate >> 9);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%3s/%04d", day, monthNameOf(month), year);
    return text;
}

// Seconds are stored halved to fit 5 bits: 0x6D4F gives 13, 42 and 15 * 2, so "13:42:30". Fields
// out of range are printed as they stand.
std::string timeTextOf(std::uint16_t dosTime) {
    const int hours = dosTime >> 11;
    const int minutes = (dosTime >> 5) & 0x3f;
    const int seconds = (dosTime & 0x1f) * 2;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

std::string sizeTextOf(std::uint64_t size) {
    char digits[32];
    const auto converted = std::to_chars(digits, digits + sizeof digits, size);
    // to_chars writes no terminating null, so the text ends at the returned pointer; 32 characters
    // always hold the 20 digits of the largest value.
    std::string text(digits, converted.ptr);
    groupThousands(text);
    return text;
}

bool isControlByte(char c) {
    // Where char is signed, bytes from 128 up would be negative; the cast keeps them apart from
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 1 && byte <= 31) || byte == 127;
}

// The caret form of the last name that needed one.
std::string displayBuffer;

const ShortArchiveName& cachedShortArchiveNameOf(const std::string& archive) {
    // The known flag keeps an unfilled cache from matching an empty archive name.
    if (!shortNameCache.known || shortNameCache.archive != archive) {
        shortNameCache.shortName = shortArchiveNameOf(archive);
        shortNameCache.archive = archive;
        shortNameCache.known = true;
    }
    return shortNameCache.shortName;
}

void writeFullListing(const EntryTexts& texts, const std::string& entry,
                      const std::string& archive) {
    std::fprintf(console.out, "%s:\n\t", archive.c_str());
    std::fprintf(console.out, "%-12s %12s  %s  %s\n\n", displayedName(entry).c_str(),
                 texts.sizeText.c_str(), texts.dateText.c_str(), texts.timeText.c_str());
}

void writeEntryNameLine(const EntryTexts& texts, const std::string& entry) {
    if (!settings.verbose) {
        std::fprintf(console.out, "%s\n", displayedName(entry).c_str());
        return;
    }
    std::fprintf(console.out, "%-12s %12s  %s  %s\n", displayedName(entry).c_str(),
                 texts.sizeText.c_str(), texts.dateText.c_str(), texts.timeText.c_str());
}

void writeArchiveAndEntryNameLine(const EntryTexts& texts, const std::string& entry,
                                  const std::string& archive) {
    const ShortArchiveName& shortName = cachedShortArchiveNameOf(archive);
    if (!settings.verbose) {
        std::fprintf(console.out, "%-8s.%-3s:%s\n", shortName.baseName.c_str(),
                     shortName.extension.c_str(), displayedName(entry).c_str());
        return;
    }
    std::fprintf(console.out, "%-8s.%s: %-12s  %12s  %s  %s\n", shortName.baseName.c_str(),
                 shortName.extension.c_str(), displayedName(entry).c_str(), texts.sizeText.c_str(),
                 texts.dateText.c_str(), texts.timeText.c_str());
}

}  // namespace

// The display buffer needs no reset, since displayedName clears it before each use.
void resetReport() {
    caretNotation = 0;
    shortNameCache = ShortNameCache{};
}

EntryTexts formatEntryTexts(const LocalHeader& header) {
    return {dateTextOf(header.modDate), timeTextOf(header.modTime),
            sizeTextOf(header.uncompressedSize)};
}

void groupThousands(std::string& digits) {
    const std::size_t count = digits.size();
    // Also catches an empty text, for which count - 1 below would wrap round.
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
        // The test of from prevents a leading comma: "123456" becomes "123,456", while "1234567"
        // grows from 7 to 9 characters as "1,234,567".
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

// Gives back either name itself or the shared buffer, so the result lasts no longer than name and
// no further than the next call that rewrites the buffer. Use it before asking for another name.
const std::string& displayedName(const std::string& name) {
    if (!caretNotation || std::none_of(name.begin(), name.end(), isControlByte)) {
        return name;
    }
    displayBuffer.clear();
    for (const char c : name) {
        if (!isControlByte(c)) {
            displayBuffer += c;
        } else {
            displayBuffer += '^';
            // Adding 64 maps 1 to 'A' and 27 to '['; 127 would leave ASCII that way, so it is
            // shown as "^?".
            displayBuffer += c == 127 ? '?' : static_cast<char>(c + 64);
        }
    }
    return displayBuffer;
}

int reportEntry(const LocalHeader& header, const std::string& entry, const std::string& archive) {
    // Must cover each case in which a writer below prints the texts; otherwise its columns come
    // out empty.
    const bool textsShown =
        settings.fullListing ||
        (settings.verbose && (settings.entryNamesOnly || settings.zipAndEntryNames));
    const EntryTexts texts = textsShown ? formatEntryTexts(header) : EntryTexts{};
    if (settings.fullListing) {
        writeFullListing(texts, entry, archive);
    }
    if (settings.zipNamesOnly) {
        std::fprintf(console.out, "%s\n", archive.c_str());
    }
    if (settings.entryNamesOnly) {
        writeEntryNameLine(texts, entry);
    }
    if (settings.zipAndEntryNames) {
        writeArchiveAndEntryNameLine(texts, entry, archive);
    }
    return settings.zipNamesOnly ? 1 : 0;
}

}  // namespace talmo
