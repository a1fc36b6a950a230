#include "printers/text_printer.h"

namespace talmo {

namespace {

// Three lines: the archive, a tab and the entry's fields, and an empty line; both names as
// format shows them.
void writeFullListing(ListingOutput& out, ListingFormat& format, const LocalHeader& header,
                      std::string_view name, std::string_view archive) {
    out.write(format.displayedName(archive));
    out.write(":");
    out.endLine();
    out.write("\t");
    writeEntryFields(out, format.displayedName(name), " ", formatEntryTexts(header));
    out.endLine();
    out.endLine();
}

}  // namespace

void TextPrinter::writeEntryNameLine(const LocalHeader& header, std::string_view shown) {
    if (!verbose) {
        listing.writeLine(shown);
        return;
    }
    writeEntryFields(listing, shown, " ", formatEntryTexts(header));
    listing.endLine();
}

bool TextPrinter::printEntryLines(const FoundEntry& entry) {
    std::string_view name = entry.name;
    if (!entry.chain.empty()) {
        chained = chainedName(entry.chain, entry.name);
        name = chained;
    }
    // The texts of an entry are made only by the lines that show them.
    switch (mode) {
        case ListingMode::full:
            writeFullListing(listing, format, entry.header, name, entry.archive);
            return false;
        case ListingMode::archiveNames:
            listing.writeLine(format.displayedName(entry.archive));
            return true;
        case ListingMode::memberNames:
            writeEntryNameLine(entry.header, format.displayedName(name));
            return false;
        case ListingMode::shortArchiveAndMember: {
            const ShortArchiveName& shortName = format.shortNameOf(entry.archive);
            if (!verbose) {
                listing.writeLeftAligned(shortName.baseName, SHORT_BASE_COLUMNS);
                listing.write(".");
                listing.writeLeftAligned(shortName.extension, SHORT_EXTENSION_COLUMNS);
                listing.write(":");
                listing.writeLine(format.displayedName(name));
                return false;
            }
            writeShortArchiveName(listing, shortName);
            writeEntryFields(listing, format.displayedName(name), "  ",
                             formatEntryTexts(entry.header));
            listing.endLine();
            return false;
        }
        case ListingMode::archiveAndMember:
            // With -0 the archive and the -f line are two NUL-ended fields, since either may
            // hold a colon.
            listing.write(format.displayedName(entry.archive));
            if (nulEndedFields) {
                listing.endLine();
            } else {
                listing.write(":");
            }
            writeEntryNameLine(entry.header, format.displayedName(name));
            return false;
    }
    return false;
}

}  // namespace talmo
