// How entries are shown: the texts of their fields, the short name of their archive, their
// names as a terminal may safely show them, and the one layout of "name size date time" that the
// listing and the prompt share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/zip_records.h"
#include "printers/listing_output.h"

namespace talmo {

// The columns of the listing's fields: a member's name and its size, and the base name and
// extension of an archive's short name.
inline constexpr std::size_t NAME_COLUMNS = 12;
inline constexpr std::size_t SIZE_COLUMNS = 12;
inline constexpr std::size_t SHORT_BASE_COLUMNS = 8;
inline constexpr std::size_t SHORT_EXTENSION_COLUMNS = 3;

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

// The date, time and grouped uncompressed size of an entry.
EntryTexts formatEntryTexts(const LocalHeader& header);
// Inserts a "," between groups of three characters, counting from the right.
void groupThousands(std::string& digits);
// The base name and extension of the archive's canonical path; "/" separates too.
ShortArchiveName shortArchiveNameOf(const std::string& archive);

// Writes the fields of an entry: the shown name padded to NAME_COLUMNS columns, gap, the size
// right aligned in SIZE_COLUMNS columns, the date and the time two blanks apart.
void writeEntryFields(ListingOutput& out, std::string_view shownName, std::string_view gap,
                      const EntryTexts& texts);
// Writes "base    .ext: ", the base name padded to SHORT_BASE_COLUMNS columns.
void writeShortArchiveName(ListingOutput& out, const ShortArchiveName& shortName);

// The state of showing the entries of one search: whether names are shown as on a terminal,
// the terminal form of the last name that needed one, and the short name of the last archive.
class ListingFormat {
  public:
    explicit ListingFormat(bool caretNotation) : caret(caretNotation) {}

    // A member or archive name as shown: with caretNotation, what could drive a terminal in cat
    // -v's notation (bytes 1 to 31 as "^" and the byte plus 64, "^[" for ESC; 127 as "^?"; C1
    // controls, bytes 128 to 159 that begin no UTF-8 character and both bytes of U+0080 to
    // U+009F, as "M-" and the form of the byte less 128, "M-^[" for 0x9B, "M-BM-^[" for
    // U+009B); else the name itself. Valid until the next call and as long as the name.
    std::string_view displayedName(std::string_view name) {
        return caret ? terminalForm(name) : name;
    }
    // The short name of the archive, its parts shown as displayedName shows a name. The
    // working directory stays put during a run, so an archive whose entries follow one another
    // is canonicalized once.
    const ShortArchiveName& shortNameOf(std::string_view archive);

  private:
    std::string_view terminalForm(std::string_view name);

    bool caret;
    std::string displayBuffer;
    bool shortNameKnown = false;
    std::string shortNameArchive;
    ShortArchiveName shortName;
};

}  // namespace talmo
