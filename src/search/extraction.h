// Hands a selected entry to the external unpacker, after asking when -a is given.
#pragma once

#include <string>

#include "archive/zip_records.h"
#include "printers/listing_format.h"
#include "printers/listing_output.h"
#include "search/settings.h"

namespace talmo {

// The unpacker's program name, looked for along PATH only.
inline constexpr const char* UNPACKER = "pkunzip.exe";

// What became of a member handed to extractEntry.
enum class ExtractionEnd {
    extracted,   // the unpacker ended with status 0
    declined,    // the user answered no at the prompt
    notStarted,  // the unpacker could not be started
    failed,      // the unpacker ended with another status
    linkInPath,  // not handed over: its path below the destination passes through a link
};

struct ExtractionResult {
    ExtractionEnd end;
    int status = 0;  // the unpacker's exit status, for failed
};

// Runs the unpacker at unpackerPath to extract entry from archive into settings.unzipPath,
// after asking on the console, the question written through out, when settings.askBeforeUnzip
// is on, unless a directory that it would pass through there is a symbolic link; says what
// became of it.
ExtractionResult extractEntry(const Settings& settings, ListingFormat& format, ListingOutput& out,
                              const LocalHeader& header, const std::string& entry,
                              const std::string& archive, const std::string& unpackerPath);

}  // namespace talmo
