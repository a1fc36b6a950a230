#include "search/report.h"

#include <cstdio>

#include "platform/console.h"

namespace talmo {

namespace {

// A text and a line end: a line without fields to pad needs no formatting.
void writeTextLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), console.out);
    std::putc('\n', console.out);
}

void writeFullListing(ListingFormat& format, const EntryTexts& texts, const std::string& entry,
                      const std::string& archive) {
    std::fprintf(console.out, "%s:\n\t", archive.c_str());
    writeEntryFields(console.out, format.displayedName(entry), " ", texts, "\n\n");
}

void writeEntryNameLine(const Settings& settings, ListingFormat& format, const EntryTexts& texts,
                        const std::string& entry) {
    if (!settings.verbose) {
        writeTextLine(format.displayedName(entry));
        return;
    }
    writeEntryFields(console.out, format.displayedName(entry), " ", texts, "\n");
}

void writeArchiveAndEntryNameLine(const Settings& settings, ListingFormat& format,
                                  const EntryTexts& texts, const std::string& entry,
                                  const std::string& archive) {
    const ShortArchiveName& shortName = format.shortNameOf(archive);
    if (!settings.verbose) {
        std::fprintf(console.out, "%-8s.%-3s:%s\n", shortName.baseName.c_str(),
                     shortName.extension.c_str(), format.displayedName(entry).c_str());
        return;
    }
    writeShortArchiveName(console.out, shortName);
    writeEntryFields(console.out, format.displayedName(entry), "  ", texts, "\n");
}

}  // namespace

bool reportEntry(const Settings& settings, ListingFormat& format, const LocalHeader& header,
                 const std::string& entry, const std::string& archive) {
    const bool textsShown =
        settings.fullListing ||
        (settings.verbose && (settings.entryNamesOnly || settings.zipAndEntryNames));
    const EntryTexts texts = textsShown ? formatEntryTexts(header) : EntryTexts{};
    if (settings.fullListing) {
        writeFullListing(format, texts, entry, archive);
    }
    if (settings.zipNamesOnly) {
        writeTextLine(archive);
    }
    if (settings.entryNamesOnly) {
        writeEntryNameLine(settings, format, texts, entry);
    }
    if (settings.zipAndEntryNames) {
        writeArchiveAndEntryNameLine(settings, format, texts, entry, archive);
    }
    return settings.zipNamesOnly != 0;
}

}  // namespace talmo
