// What a search found, as records, and the printers that alone turn them into text: the
// listing lines of each listing mode, or JSON Lines. Each trouble is said on standard error
// whatever the printer; a printer may show it in its own output as well.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archive/zip_records.h"
#include "printers/listing_format.h"
#include "printers/listing_output.h"

namespace talmo {

// The five listing modes; exactly one is in force.
enum class ListingMode {
    full,                   // l: the archive, the member's fields, an empty line
    archiveNames,           // z: the archive, at its first selected member
    memberNames,            // f: the member
    shortArchiveAndMember,  // n: the archive's short name and the member
    archiveAndMember,       // p: "ARCHIVE:MEMBER", the archive as named
};

// What the printers of a run read of its settings, read once.
struct PrintSettings {
    ListingMode mode = ListingMode::full;
    bool verbose = false;        // -v: the member's fields behind its name
    bool nulEndedLines = false;  // -0: lines end in NUL, and -p gives two fields
    bool jsonLines = false;      // --json
};

// A selected member: the archive as named, the inner archives it lies in from the outermost
// (empty for a member of the archive named), its name as stored up to its first NUL, and the
// fields of its header. Everything is valid for the call it is handed to.
struct FoundEntry {
    std::string_view archive;
    std::span<const std::string> chain;
    std::string_view name;
    const LocalHeader& header;
};

// What kind of trouble a search met.
enum class TroubleKind {
    cannotOpen,          // an archive could not be opened
    unreadableList,      // a list file could not be opened or read
    unreadableTree,      // a directory below which the walk could not read
    truncated,           // the archive ends too soon
    damaged,             // bytes that are no record where one should be
    notAZip,             // no ZIP archive
    noCentralDirectory,  // -c: the archive has no end record
    cannotGoOn,          // a member's sizes follow its data, and nothing gives them
    notSearched,         // an inner archive that was not searched
    notExtracted,        // a selected member that the unpacker did not extract
    cannotExtract,       // the unpacker is not there
    optionLikeName,      // a member name the unpacker would read as an option
    cannotRead,          // the source could not give bytes it holds (a remote read failed)
};

// The kind's name in the JSON output: "cannot_open", "truncated", ...
std::string_view troubleKindName(TroubleKind kind);

// One trouble: the archive it is about as named, or none; the inner archives that lead to
// what it is about, from the outermost; its kind; what is said of it, names as stored; and
// what the message names in place of the archive, where that differs.
struct Trouble {
    std::string_view archive;  // empty: about no archive
    std::span<const std::string> chain;
    TroubleKind kind;
    std::string detail;
    std::string_view said = {};  // cannot_open: the names tried ("NAME.zip or NAME"); else empty
};

// The names of chain and name joined as listings show them: "a.jar!/b.zip!/name".
std::string chainedName(std::span<const std::string> chain, std::string_view name);

// Turns a search's records into text on its two outputs. One search holds one printer.
class Printer {
  public:
    // out: the listing; err: the messages, shown in caret notation with errCaret.
    Printer(ListingOutput& out, ListingOutput& err, bool errCaret)
        : listing(out), messages(err), errorFormat(errCaret) {}
    virtual ~Printer() = default;
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    // Prints a selected member; true when the walk of its archive is to stop (-z).
    virtual bool printEntry(const FoundEntry& entry) = 0;
    // Says the trouble on standard error as "talmo: NAME: WHAT" (a list file: "Cannot open
    // LIST"), names shown as that stream shows them, and shows it in the printer's own output.
    void printTrouble(const Trouble& trouble);

  protected:
    // Shows a trouble, said on standard error as line, in the printer's own output too.
    virtual void showTrouble(const Trouble& trouble, std::string_view line) {
        (void)trouble;
        (void)line;
    }

    ListingOutput& listing;

  private:
    // The line standard error gets for the trouble, without its line end.
    std::string troubleLine(const Trouble& trouble);

    ListingOutput& messages;
    ListingFormat errorFormat;
};

// The printer that the settings ask for, with the listing in caret notation with outCaret.
std::unique_ptr<Printer> makePrinter(const PrintSettings& print, ListingOutput& out,
                                     ListingOutput& err, bool outCaret, bool errCaret);

}  // namespace talmo
