// The listing lines of selected members, in the listing mode in force.
#pragma once

#include <string>
#include <string_view>

#include "printers/printer.h"

namespace talmo {

class TextPrinter final : public Printer {
  public:
    // The listing in caret notation with outCaret, the messages with errCaret.
    TextPrinter(const PrintSettings& print, ListingOutput& out, ListingOutput& err, bool outCaret,
                bool errCaret)
        : Printer(out, err, errCaret),
          mode(print.mode),
          verbose(print.verbose),
          nulEndedFields(print.nulEndedLines),
          format(outCaret) {}

    // Inline for the line of a name alone, which a listing of every name writes for each
    // member.
    bool printEntry(const FoundEntry& entry) override {
        if (mode == ListingMode::memberNames && !verbose && entry.chain.empty()) {
            listing.writeLine(format.displayedName(entry.name));
            return false;
        }
        return printEntryLines(entry);
    }

  private:
    // The lines of the mode for any entry.
    bool printEntryLines(const FoundEntry& entry);
    // The -f line, which the -p line holds as well.
    void writeEntryNameLine(const LocalHeader& header, std::string_view shown);

    const ListingMode mode;
    const bool verbose;
    const bool nulEndedFields;
    ListingFormat format;
    std::string chained;  // the last name behind its inner archives
};

}  // namespace talmo
