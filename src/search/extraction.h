// Hands a selected entry to the external unpacker, after asking when -a is given.
#pragma once

#include <string>
#include <string_view>

#include "archive/zip_records.h"
#include "search/listing_format.h"
#include "search/listing_output.h"
#include "search/settings.h"

namespace talmo {

// Runs "pkunzip.exe", found along PATH, to extract entry from archive into settings.unzipPath,
// after asking on the console, through out, when settings.askBeforeUnzip is on. A member name
// that begins with "-" is refused with a message on standard error; an unpacker that is
// missing or does not start is passed over silently.
void extractEntry(const Settings& settings, ListingFormat& format, ListingOutput& out,
                  const LocalHeader& header, std::string_view entry, const std::string& archive);

}  // namespace talmo
