// The listing lines of selected entries.
#pragma once

#include <string>

#include "archive/zip_records.h"
#include "search/listing_format.h"
#include "search/settings.h"

namespace talmo {

// Writes the lines of the listing mode in force for one entry of archive to the console;
// true when the walk of the archive is to stop.
bool reportEntry(const Settings& settings, ListingFormat& format, const LocalHeader& header,
                 const std::string& entry, const std::string& archive);

}  // namespace talmo
