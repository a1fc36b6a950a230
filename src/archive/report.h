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

EntryTexts formatEntryTexts(const LocalHeader& header);
// Inserts a "," between groups of three characters, counting from the right.
void groupThousands(std::string& digits);
ShortArchiveName shortArchiveNameOf(const std::string& archive);
// Writes the lines of the listing mode in force; 1 when the walk of the archive is to stop.
int reportEntry(const LocalHeader& header, const std::string& entry, const std::string& archive);

}  // namespace talmo
