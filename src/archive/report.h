// The listing lines of selected entries, and the texts the prompt shares with them.
#pragma once

#include <cstdint>
#include <string>

#include "archive/walker.h"

namespace talmo {

// Display texts of one entry.
struct EntryTexts {
    std::string dateText;  // "dd/Mon/yyyy"
    std::string timeText;  // "hh:mm:ss"
    std::string sizeText;  // grouped decimal, "1,234,567"
};

// Base name and extension of the canonical path of an archive, both lower case.
struct ShortArchiveName {
    std::string baseName;
    std::string extension;
};

// 1 when member names are shown in caret notation, as on a terminal; 0 at start-up.
extern int caretNotation;

// The short name of the archive that the -n lines showed last: the working directory stays
// put during a run, so each archive is canonicalized once.
struct ShortNameCache {
    bool known = false;
    std::string archive;
    ShortArchiveName shortName;
};
extern ShortNameCache shortNameCache;

// Puts the report back to its state at start-up: caret notation off, no short name kept.
void resetReport();

// The date, time and grouped uncompressed size of an entry.
EntryTexts formatEntryTexts(const LocalHeader& header);
// Inserts a "," between groups of three characters, counting from the right.
void groupThousands(std::string& digits);
// The base name and extension of the archive's canonical path; "/" separates too.
ShortArchiveName shortArchiveNameOf(const std::string& archive);
// A member name as shown: with caretNotation on, bytes 1 to 31 as "^" and the byte plus 64
// ("^[" for ESC) and 127 as "^?"; else the name itself. Valid until the next call.
const std::string& displayedName(const std::string& name);
// Writes the lines of the listing mode in force; 1 when the walk of the archive is to stop.
int reportEntry(const LocalHeader& header, const std::string& entry, const std::string& archive);

}  // namespace talmo
