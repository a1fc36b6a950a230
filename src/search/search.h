// The search of a run: walks each archive and hands every selected entry to the report or
// the extraction.
#pragma once

#include <cstdint>
#include <string>

#include "archive/byte_source.h"
#include "archive/walker.h"
#include "match/matcher.h"
#include "match/name_selection.h"
#include "search/listing_format.h"
#include "search/listing_output.h"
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

// Whether each output stream shows names in caret notation, as on a terminal.
struct CaretNotation {
    bool out = false;
    bool err = false;
};

// One search: the settings and expressions it reads, how it shows entries, the listing's
// buffer, which it hands to standard output by the time it ends, and the matcher's working
// state. One thread runs it; threads that search at once each have their own, and share the
// settings and expressions.
class Search {
  public:
    Search(const Settings& settings, const NameSelection& expressions, CaretNotation caret);

    // Walks the archive held in source, named as it was opened, and says on standard error
    // how it ended when it did not end well; how the walk ended.
    WalkOutcome searchArchive(ByteSource& source, const std::string& archiveName);
    // Reports trouble for a walk of the named archive that ended badly: truncated, damaged,
    // not a ZIP archive, or unable to go on after a member.
    void reportWalkEnd(const std::string& archiveName, const WalkOutcome& outcome);
    // Writes "talmo: NAME: WHAT" on standard error, the name shown as the stream shows
    // names, and counts it as trouble.
    void reportTrouble(const std::string& name, const std::string& what);
    // Counts a member as selected.
    void noteSelected() { counts.selected = true; }
    const SearchTally& tally() const { return counts; }

  private:
    class ArchiveSink;

    // Writes "talmo: TEXT" on standard error and counts it as trouble.
    void sayTrouble(const std::string& text);
    // The unpacker along PATH, looked for once; null, and said once, when there is none.
    const std::string* unpacker();
    // Hands a selected entry to the unpacker and says what it did not extract.
    void extract(const Entry& entry, const std::string& archiveName);

    const Settings& settings;
    const NameSelection& expressions;
    ListingFormat format;
    ListingFormat errorFormat;
    ListingOutput output;
    MatchState matchState;
    SearchTally counts;
    bool unpackerLooked = false;
    std::string unpackerPath;
};

}  // namespace talmo
