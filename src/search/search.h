// The search of a run: walks each archive and hands every selected entry to the report or
// the extraction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/byte_source.h"
#include "archive/inflater.h"
#include "archive/walker.h"
#include "match/matcher.h"
#include "match/name_selection.h"
#include "search/listing_format.h"
#include "search/listing_output.h"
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

// What a search has met so far, for the run's exit status.
struct SearchTally {
    bool selected = false;  // a member was listed, handed to the unpacker or asked about
    bool trouble = false;   // something could not be read or done, and was said
};

// How an archive came to be searched: named on the command line or in a list file, or found
// below a directory named there (-r).
enum class ArchiveFound { named, belowDirectory };

// Whether each output stream shows names in caret notation, as on a terminal.
struct CaretNotation {
    bool out = false;
    bool err = false;
};

// One search: the settings and expressions it reads, how it shows entries, the buffers of its
// listing and its messages, which it hands to standard output and standard error (or to
// receivers in their place) by the time it ends, the matcher's working state and the inflater
// of inner archives. One thread runs it; threads that search at once each have their own, and
// share the settings and expressions.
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
    // Reports trouble for a walk of the named archive that ended badly: truncated, damaged,
    // not a ZIP archive, or unable to go on after a member; and overlapping members, once.
    void reportWalkEnd(const std::string& archiveName, const WalkOutcome& outcome);
    // Writes "talmo: NAME: WHAT" on standard error, the name shown as the stream shows
    // names, and counts it as trouble.
    void reportTrouble(const std::string& name, const std::string& what);
    // Writes "Cannot open LIST" on standard error, the name as given, and counts it as
    // trouble.
    void reportUnreadableList(const std::string& list);
    // Counts a member as selected.
    void noteSelected() { counts.selected = true; }
    const SearchTally& tally() const { return counts; }
    // Hands the listing written so far to standard output.
    void flushListing() { output.flush(); }

  private:
    struct NamedArchive;
    class ArchiveSink;

    // A name as standard error shows names.
    std::string shownInError(std::string_view name);
    // Writes "talmo: TEXT" on standard error and counts it as trouble.
    void sayTrouble(const std::string& text);
    // Says "talmo: ARCHIVE: MEMBER not extracted (WHY)", the member shown as the stream shows
    // names; trouble.
    void reportNotExtracted(const std::string& archive, const std::string& member,
                            const std::string& why);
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
    ListingFormat format;
    ListingFormat errorFormat;
    ListingOutput output;
    ListingOutput errorOutput;
    MatchState matchState;
    Inflater inflater;
    SearchTally counts;
    bool unpackerLooked = false;
    std::string unpackerPath;
};

}  // namespace talmo
