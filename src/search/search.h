// The search of a run: walks each archive and hands every selected entry to the report or
// the extraction.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "archive/byte_source.h"
#include "archive/inflater.h"
#include "archive/walker.h"
#include "match/matcher.h"
#include "match/name_selection.h"
#include "printers/listing_format.h"
#include "printers/listing_output.h"
#include "printers/printer.h"
#include "search/nesting.h"
#include "search/settings.h"

namespace talmo {

// Where the first local header of a self-extracting archive lies.
inline constexpr std::uint64_t SFX_START_V092 = 15198;
inline constexpr std::uint64_t SFX_START_V102 = 18191;
inline constexpr std::uint64_t SFX_START_DEFAULT = 12784;

// Where the walk of the named archive starts: a name ending in ".exe" (in any case) is a
// self-extractor whose first header lies at the offset -2 or -1 chose; any other at 0.
std::uint64_t startOffsetOf(const std::string& archiveName, const Settings& settings);

// What the printers of a run read of its settings.
PrintSettings printSettingsOf(const Settings& settings);

// What a search has met so far, for the run's exit status and its summary.
struct SearchTally {
    bool selected = false;       // a member was listed, handed to the unpacker or asked about
    bool trouble = false;        // something could not be read or done, and was said
    std::uint64_t archives = 0;  // archives walked (a file below a directory that is no ZIP
                                 // archive is none)
    std::uint64_t members = 0;   // members selected
    std::uint64_t troubles = 0;  // trouble messages said
};

// How an archive came to be searched: named on the command line or in a list file, or found
// below a directory named there (-r).
enum class ArchiveFound { named, belowDirectory };

// Whether each output stream shows names in caret notation, as on a terminal.
struct CaretNotation {
    bool out = false;
    bool err = false;
};

// One search: the settings and expressions it reads, the printer that shows what it finds,
// the buffers of its listing and its messages, which it hands to standard output and standard error
// (or to receivers in their place) by the time it ends, the matcher's working state and the
// inflater of inner archives. One thread runs it; threads that search at once each have their own,
// and share the settings and expressions.
class Search {
  public:
    Search(const Settings& runSettings, const NameSelection& runExpressions, CaretNotation caret,
           NestingLimits limits = {});
    // The same with the listing handed to listing and the messages to messages, in place of
    // standard output and standard error, and the memory that inflating holds taken from
    // memory.
    Search(const Settings& runSettings, const NameSelection& runExpressions, CaretNotation caret,
           TextReceiver& listing, TextReceiver& messages, NestingLimits limits = {},
           InflationMemory& memory = unboundedMemory());

    // Walks the archive held in source, named as it was opened, and with -N the archives
    // inside it; says on standard error how the walk of the archive itself ended when it did
    // not end well (a file found below a directory that is no ZIP archive is just passed
    // over), and gives how it ended. With -c, a member whose record overlaps an earlier one's
    // is listed but not searched as an archive.
    WalkOutcome searchArchive(ByteSource& source, const std::string& archiveName,
                              ArchiveFound found = ArchiveFound::named);
    // Reports trouble for a walk of the named archive, or of the inner archive that chain
    // leads to in it, that ended badly: truncated, damaged, not a ZIP archive, or unable to go
    // on after a member; and overlapping members, once.
    void reportWalkEnd(const std::string& archiveName, std::span<const std::string> chain,
                       const WalkOutcome& outcome);
    // Hands the trouble about the archive as named (empty: about none) to the printer, which
    // says it on standard error, and counts it.
    void reportTrouble(TroubleKind kind, std::string_view archive, std::string detail,
                       std::span<const std::string> chain = {});
    // Says that the archive as named could not be opened, the message naming the names tried
    // (tried: "NAME.zip or NAME", or the one that is there), and counts it.
    void reportCannotOpen(std::string_view archive, std::string_view tried, std::string problem);
    // "Cannot open LIST" on standard error, the name as given; trouble.
    void reportUnreadableList(const std::string& list);
    // Counts a member as selected.
    void noteSelected() {
        counts.selected = true;
        ++counts.members;
    }
    const SearchTally& tally() const { return counts; }
    // Hands the listing written so far to standard output.
    void flushListing() { output.flush(); }

  private:
    struct NamedArchive;
    // Hands the trouble to the printer and counts it.
    void report(const Trouble& trouble);
    class ArchiveSink;

    // Says "talmo: ARCHIVE: MEMBER not extracted (WHY)", the member behind the inner
    // archives of chain; trouble.
    void reportNotExtracted(const std::string& archive, std::span<const std::string> chain,
                            std::string_view member, const std::string& why);
    // The unpacker along PATH, looked for once; null, and said once, when there is none.
    const std::string* unpacker();
    // Hands a selected entry to the unpacker and says what it did not extract.
    void extract(const Entry& entry, const std::string& archiveName);
    // Walks the archive in source with sink: its local headers from startOffset, or with -c
    // its central directory's records.
    WalkOutcome walk(ByteSource& source, std::uint64_t startOffset, EntrySink& sink);

    const Settings& settings;
    const NameSelection& expressions;
    const NestingLimits limits;
    ListingFormat format;  // the -a prompt's
    ListingOutput output;
    ListingOutput errorOutput;
    std::unique_ptr<Printer> printer;
    MatchState matchState;
    Inflater inflater;
    SearchTally counts;
    bool unpackerLooked = false;
    std::string unpackerPath;
};

}  // namespace talmo
