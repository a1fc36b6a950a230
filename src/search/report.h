// The listing lines of selected entries.
#pragma once

#include <string>
#include <string_view>

#include "archive/zip_records.h"
#include "search/listing_format.h"
#include "search/listing_output.h"
#include "search/settings.h"

namespace talmo {

// The lines of the listing mode in force, as reportEntry writes them; it writes the line of a
// name alone itself.
bool reportEntryLines(const Settings& settings, ListingFormat& format, ListingOutput& out,
                      const LocalHeader& header, std::string_view entry,
                      const std::string& archive);

// Writes the lines of the listing mode in force for one entry of archive to out; true when
// the walk of the archive is to stop. Inline for the line of a name alone, which a listing of
// every name writes for each member.
inline bool reportEntry(const Settings& settings, ListingFormat& format, ListingOutput& out,
                        const LocalHeader& header, std::string_view entry,
                        const std::string& archive) {
    if (settings.entryNamesOnly && !settings.verbose) {
        out.writeLine(format.displayedName(entry));
        return false;
    }
    return reportEntryLines(settings, format, out, header, entry, archive);
}

}  // namespace talmo
