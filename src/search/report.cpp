#include "search/report.h"

#include <cstdio>

#include "platform/console.h"

namespace talmo {

namespace {

// What ends each listing line: a line end, or with -0 a NUL, so that names holding line ends
// pass through a pipe intact.
char lineEndOf(const Settings& settings) {
    return settings.nulEndedLines ? '\0' : '\n';
}

// A text and its end: a line without fields to pad needs no formatting.
void writeTextLine(const std::string& text, char end) {
    std::fwrite(text.data(), 1, text.size(), console.out);
    std::putc(end, console.out);
}

// Three lines: the archive, a tab and the entry's fields, and an empty line.
void writeFullListing(ListingFormat& format, const EntryTexts& texts, const std::string& entry,
                      const std::string& archive, char end) {
    std::fprintf(console.out, "%s:%c\t", archive.c_str(), end);
    writeEntryFields(console.out, format.displayedName(entry), " ", texts, end);
    std::putc(end, console.out);
}

// The -f line, which the -p line holds as well.
void writeEntryNameLine(const Settings& settings, ListingFormat& format, const EntryTexts& texts,
                        const std::string& entry, char end) {
    if (!settings.verbose) {
        writeTextLine(format.displayedName(entry), end);
        return;
    }
    writeEntryFields(console.out, format.displayedName(entry), " ", texts, end);
}

void writeArchiveAndEntryNameLine(const Settings& settings, ListingFormat& format,
                                  const EntryTexts& texts, const std::string& entry,
                                  const std::string& archive, char end) {
    const ShortArchiveName& shortName = format.shortNameOf(archive);
    if (!settings.verbose) {
        std::fprintf(console.out, "%-8s.%-3s:%s%c", shortName.baseName.c_str(),
                     shortName.extension.c_str(), format.displayedName(entry).c_str(), end);
        return;
    }
    writeShortArchiveName(console.out, shortName);
    writeEntryFields(console.out, format.displayedName(entry), "  ", texts, end);
}

// The archive as named, a colon and the -f line.
void writeArchiveAndEntryPathLine(const Settings& settings, ListingFormat& format,
                                  const EntryTexts& texts, const std::string& entry,
                                  const std::string& archive, char end) {
    std::fwrite(archive.data(), 1, archive.size(), console.out);
    std::putc(':', console.out);
    writeEntryNameLine(settings, format, texts, entry, end);
}

}  // namespace

bool reportEntry(const Settings& settings, ListingFormat& format, const LocalHeader& header,
                 const std::string& entry, const std::string& archive) {
    const bool textsShown =
        settings.fullListing ||
        (settings.verbose &&
         (settings.entryNamesOnly || settings.zipAndEntryNames || settings.zipAndEntryPaths));
    const EntryTexts texts = textsShown ? formatEntryTexts(header) : EntryTexts{};
    const char end = lineEndOf(settings);
    if (settings.fullListing) {
        writeFullListing(format, texts, entry, archive, end);
    }
    if (settings.zipNamesOnly) {
        writeTextLine(archive, end);
    }
    if (settings.entryNamesOnly) {
        writeEntryNameLine(settings, format, texts, entry, end);
    }
    if (settings.zipAndEntryNames) {
        writeArchiveAndEntryNameLine(settings, format, texts, entry, archive, end);
    }
    if (settings.zipAndEntryPaths) {
        writeArchiveAndEntryPathLine(settings, format, texts, entry, archive, end);
    }
    return settings.zipNamesOnly != 0;
}

}  // namespace talmo
