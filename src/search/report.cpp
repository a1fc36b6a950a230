#include "search/report.h"

namespace talmo {

namespace {

// Three lines: the archive, a tab and the entry's fields, and an empty line.
void writeFullListing(ListingFormat& format, ListingOutput& out, const LocalHeader& header,
                      std::string_view entry, const std::string& archive) {
    out.write(archive);
    out.write(":");
    out.endLine();
    out.write("\t");
    writeEntryFields(out, format.displayedName(entry), " ", formatEntryTexts(header));
    out.endLine();
    out.endLine();
}

// The -f line, which the -p line holds as well.
void writeEntryNameLine(const Settings& settings, ListingFormat& format, ListingOutput& out,
                        const LocalHeader& header, std::string_view entry) {
    // Returning here spares formatting the header's texts, which the short line does not show.
    if (!settings.verbose) {
        out.writeLine(format.displayedName(entry));
        return;
    }
    writeEntryFields(out, format.displayedName(entry), " ", formatEntryTexts(header));
    out.endLine();
}

// The short form puts the base name in a field of 8 and the extension in one of 3, with a dot
// between and a colon before the entry. The verbose form has two spaces, not one, between the
// entry's fields.
void writeArchiveAndEntryNameLine(const Settings& settings, ListingFormat& format,
                                  ListingOutput& out, const LocalHeader& header,
                                  std::string_view entry, const std::string& archive) {
    const ShortArchiveName& shortName = format.shortNameOf(archive);
    if (!settings.verbose) {
        out.writeLeftAligned(shortName.baseName, 8);
        out.write(".");
        out.writeLeftAligned(shortName.extension, 3);
        out.write(":");
        out.writeLine(format.displayedName(entry));
        return;
    }
    writeShortArchiveName(out, shortName);
    writeEntryFields(out, format.displayedName(entry), "  ", formatEntryTexts(header));
    out.endLine();
}

// The archive as named, a colon and the -f line; with -0 the archive and the -f line are two
// NUL-ended fields, since either may hold a colon.
void writeArchiveAndEntryPathLine(const Settings& settings, ListingFormat& format,
                                  ListingOutput& out, const LocalHeader& header,
                                  std::string_view entry, const std::string& archive) {
    out.write(archive);
    if (settings.nulEndedLines) {
        out.endLine();
    } else {
        out.write(":");
    }
    writeEntryNameLine(settings, format, out, header, entry);
}

}  // namespace

bool reportEntryLines(const Settings& settings, ListingFormat& format, ListingOutput& out,
                      const LocalHeader& header, std::string_view entry,
                      const std::string& archive) {
    // The texts of an entry are made only by the lines that show them.
    if (settings.fullListing) {
        writeFullListing(format, out, header, entry, archive);
    }
    if (settings.zipNamesOnly) {
        out.writeLine(archive);
    }
    // Calls through reportEntry get here with this mode set only when verbose, as it writes the
    // short line itself and returns false.
    if (settings.entryNamesOnly) {
        writeEntryNameLine(settings, format, out, header, entry);
    }
    if (settings.zipAndEntryNames) {
        writeArchiveAndEntryNameLine(settings, format, out, header, entry, archive);
    }
    if (settings.zipAndEntryPaths) {
        writeArchiveAndEntryPathLine(settings, format, out, header, entry, archive);
    }
    // One matching entry is enough to name the archive; going on would repeat its name for each
    // further match.
    return settings.zipNamesOnly != 0;
}

}  // namespace talmo
