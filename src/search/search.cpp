#include "search/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "archive/member_source.h"
#include "path/ascii.h"
#include "path/url_name.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/extraction.h"

namespace talmo {

namespace {

// What ends each listing line: a line end, or with -0 a NUL; JSON Lines end in line ends.
char lineEndOf(const Settings& settings) {
    return settings.nulEndedLines && !settings.jsonLines ? '\0' : '\n';
}

// Whether the -a prompt shows names in caret notation: as the stream it goes to shows them.
bool promptCaretOf(const Settings& settings, CaretNotation caret) {
    return settings.jsonLines ? caret.err : caret.out;
}

}  // namespace

std::uint64_t startOffsetOf(const std::string& archiveName, const Settings& settings) {
    if (!hasExtension(archiveName, "exe")) {
        return 0;
    }
    if (settings.sfxVersion092) {
        return SFX_START_V092;
    }
    return settings.sfxVersion102 ? SFX_START_V102 : SFX_START_DEFAULT;
}

// The archive named on the command line, as the walks of its inner archives share it.
struct Search::NamedArchive {
    const std::string& name;
    std::uint64_t inflated = 0;  // what its inner archives have inflated to so far, in all
};

// Selects each entry of one archive's walk and hands it to the printer or the extraction;
// with -N it searches the inner archives among the entries as well, each with a sink of its
// own.
class Search::ArchiveSink final : public EntrySink {
  public:
    // The sink of an archive held in walked, inside the archive named behind the inner
    // archives of innerChain (empty for the archive named).
    ArchiveSink(Search& search, NamedArchive& archive, ByteSource& walked,
                std::vector<std::string> innerChain)
        : owner(search), named(archive), source(walked), chain(std::move(innerChain)) {}

    bool takeEntry(const Entry& entry) override {
        const Settings& run = owner.settings;
        const bool selected = isSelected(entry.name, run.invertMatch != 0);
        if (selected && !handOn(entry)) {
            return false;
        }
        // Members that overlap are the mark of a zip bomb, which would make the same bytes be
        // searched again and again: the walk says so once for the whole archive.
        if (run.searchInnerArchives && hasArchiveExtension(entry.name) &&
            !entry.overlapsAnEarlierRecord) {
            return searchInnerArchive(entry);
        }
        return true;
    }

  private:
    // A member of an inner archive matches by its own name or by its whole path through the
    // inner archives, as it is shown; inverted, it is selected when neither matches.
    bool isSelected(std::string_view name, bool inverted) {
        const NameSelection& selection = owner.expressions;
        const bool matches = selection.isNameSelected(name, 0, owner.matchState) != 0 ||
                             (!chain.empty() && selection.isNameSelected(chainedName(chain, name),
                                                                         0, owner.matchState));
        return matches != inverted;
    }

    // Prints or extracts a selected entry; whether the walk goes on.
    bool handOn(const Entry& entry) {
        owner.noteSelected();
        if (!owner.settings.unzipMatches) {
            return !owner.printer->printEntry({named.name, chain, entry.name, entry.header});
        }
        handToUnpacker(entry);
        return true;
    }

    // Extracts a selected entry, or says why it is not.
    void handToUnpacker(const Entry& entry) {
        // The unpacker takes one archive and a member of it, which a member of an inner
        // archive is not.
        if (!chain.empty()) {
            owner.reportNotExtracted(named.name, chain, entry.name, "a member of an inner archive");
        } else {
            owner.extract(entry, named.name);
        }
    }

    // Searches the archive that the entry may hold, or says why it was not searched; whether
    // the walk goes on.
    bool searchInnerArchive(const Entry& entry) {
        const NestingLimits& bounds = owner.limits;
        std::vector<std::string> inner = chain;
        inner.emplace_back(entry.name);
        if (static_cast<int>(chain.size()) >= bounds.depth) {
            notSearched(inner, "nested deeper than " + std::to_string(bounds.depth) + " archives");
            return true;
        }
        const std::uint64_t left = bounds.inflatedPerArchive - named.inflated;
        const std::uint64_t limit = std::min(bounds.innerArchiveSize, left);
        // A walk of the central directory reads no local header: the data's place is read from
        // the member's own.
        const std::uint64_t dataPosition = entry.dataPosition != 0
                                               ? entry.dataPosition
                                               : memberDataPosition(source, entry.headerPosition);
        if (dataPosition == 0) {
            notSearched(inner, "no local header where the central directory puts it");
            return true;
        }
        MemberSource member;
        const MemberOpening opening =
            member.open(source, entry.header, dataPosition, owner.inflater, limit);
        // What a refused member inflated before it was refused counts too; once the total is
        // spent, the limit is 0 and deflated members are refused before any inflating.
        named.inflated += std::min(member.inflatedWork(), left);
        if (opening != MemberOpening::opened) {
            sayNotOpened(inner, opening, entry.header, limit < bounds.innerArchiveSize);
            return true;
        }
        ArchiveSink innerSink(owner, named, member.source(), inner);
        return innerWalkEnded(inner, owner.walk(member.source(), 0, innerSink));
    }

    // Says how the walk of an inner archive ended, as for an archive named; whether the walk of
    // this one goes on. Data that is no ZIP archive (with -c, data without a central
    // directory) makes the member just a member: nothing is said.
    bool innerWalkEnded(const std::vector<std::string>& inner, const WalkOutcome& outcome) {
        // The archive named could not be read on: the walk of the named one says why.
        if (!source.failure().empty()) {
            return false;
        }
        if (outcome.end != WalkEnd::notAZip && outcome.end != WalkEnd::noCentralDirectory) {
            owner.reportWalkEnd(named.name, inner, outcome);
        }
        return outcome.end != WalkEnd::stoppedBySink;
    }

    // "talmo: NAMED:INNER: not searched: WHY", trouble.
    void notSearched(const std::vector<std::string>& inner, const std::string& why) {
        owner.reportTrouble(TroubleKind::notSearched, named.name, "not searched: " + why, inner);
    }

    // Says why the inner archive's data could not be opened. byTotal: the limit was what the
    // inner archives of the archive named may still inflate to.
    void sayNotOpened(const std::vector<std::string>& inner, MemberOpening opening,
                      const LocalHeader& header, bool byTotal) {
        const NestingLimits& bounds = owner.limits;
        switch (opening) {
            case MemberOpening::opened:
            case MemberOpening::cutShort:
                // The walk of the parent says where its data was cut.
                return;
            case MemberOpening::encrypted:
                return notSearched(inner, "encrypted");
            case MemberOpening::otherMethod:
                return notSearched(inner,
                                   "compressed with method " + std::to_string(header.method));
            case MemberOpening::overLimit:
                if (byTotal) {
                    return notSearched(
                        inner, "the inner archives of " + named.name + " inflate to more than " +
                                   sizeInUnits(bounds.inflatedPerArchive) + " in all");
                }
                return notSearched(inner,
                                   "inflates to more than " + sizeInUnits(bounds.innerArchiveSize));
            case MemberOpening::corrupt:
                return notSearched(inner, "corrupt deflate data");
            case MemberOpening::noMemory:
                return notSearched(inner, "no memory to inflate it");
            case MemberOpening::noInflater:
                return notSearched(inner, "this build cannot inflate (no libdeflate)");
        }
    }

    Search& owner;
    NamedArchive& named;
    ByteSource& source;
    const std::vector<std::string> chain;
};

PrintSettings printSettingsOf(const Settings& settings) {
    // The first mode that is on, in the order of the option letters l, z, f, n, p.
    ListingMode mode = ListingMode::archiveAndMember;
    if (settings.fullListing) {
        mode = ListingMode::full;
    } else if (settings.zipNamesOnly) {
        mode = ListingMode::archiveNames;
    } else if (settings.entryNamesOnly) {
        mode = ListingMode::memberNames;
    } else if (settings.zipAndEntryNames) {
        mode = ListingMode::shortArchiveAndMember;
    }
    return {mode, settings.verbose != 0, settings.nulEndedLines != 0, settings.jsonLines != 0};
}

Search::Search(const Settings& runSettings, const NameSelection& runExpressions,
               CaretNotation caret, NestingLimits nestingLimits)
    : settings(runSettings),
      expressions(runExpressions),
      limits(nestingLimits),
      format(promptCaretOf(runSettings, caret)),
      output(console.out, caret.out, lineEndOf(runSettings)),
      errorOutput(console.err, true),
      printer(
          makePrinter(printSettingsOf(runSettings), output, errorOutput, caret.out, caret.err)) {}

Search::Search(const Settings& runSettings, const NameSelection& runExpressions,
               CaretNotation caret, TextReceiver& listing, TextReceiver& messages,
               NestingLimits nestingLimits, InflationMemory& memory)
    : settings(runSettings),
      expressions(runExpressions),
      limits(nestingLimits),
      format(promptCaretOf(runSettings, caret)),
      output(listing, caret.out, lineEndOf(runSettings)),
      errorOutput(messages, true),
      printer(makePrinter(printSettingsOf(runSettings), output, errorOutput, caret.out, caret.err)),
      inflater(memory) {}

void Search::reportTrouble(TroubleKind kind, std::string_view archive, std::string detail,
                           std::span<const std::string> chain) {
    report({archive, chain, kind, std::move(detail)});
}

void Search::reportCannotOpen(std::string_view archive, std::string_view tried,
                              std::string problem) {
    report({archive, {}, TroubleKind::cannotOpen, std::move(problem), tried});
}

void Search::report(const Trouble& trouble) {
    printer->printTrouble(trouble);
    counts.trouble = true;
    ++counts.troubles;
}

void Search::reportUnreadableList(const std::string& list) {
    reportTrouble(TroubleKind::unreadableList, {}, list);
}

const std::string* Search::unpacker() {
    if (!unpackerLooked) {
        unpackerLooked = true;
        const std::optional<std::string>& path = settings.programPath;
        unpackerPath = findProgramOnPath(UNPACKER, path ? path->c_str() : nullptr);
        if (unpackerPath.empty()) {
            reportTrouble(TroubleKind::cannotExtract, {},
                          std::string("cannot extract: ") + UNPACKER + " is not on PATH");
        }
    }
    return unpackerPath.empty() ? nullptr : &unpackerPath;
}

void Search::extract(const Entry& entry, const std::string& archiveName) {
    const std::string name(entry.name);
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    if (startsLikeAnOption(name)) {
        reportTrouble(TroubleKind::optionLikeName, archiveName,
                      "not extracting " + name + ": a member name that begins with \"" +
                          name.substr(0, 1) + "\" would be read as an option");
        return;
    }
    const std::string* program = unpacker();
    if (program == nullptr) {
        return;
    }
    const ExtractionResult result =
        extractEntry(settings, format, settings.jsonLines ? errorOutput : output, entry.header,
                     name, archiveName, *program);
    if (result.end == ExtractionEnd::notStarted) {
        reportNotExtracted(archiveName, {}, name, std::string(UNPACKER) + " could not be started");
    } else if (result.end == ExtractionEnd::failed) {
        reportNotExtracted(
            archiveName, {}, name,
            std::string(UNPACKER) + " ended with status " + std::to_string(result.status));
    } else if (result.end == ExtractionEnd::linkInPath) {
        reportNotExtracted(archiveName, {}, name, "a symbolic link in its path");
    }
}

void Search::reportNotExtracted(const std::string& archive, std::span<const std::string> chain,
                                std::string_view member, const std::string& why) {
    reportTrouble(TroubleKind::notExtracted, archive,
                  chainedName(chain, member) + " not extracted (" + why + ")", chain);
}

WalkOutcome Search::walk(ByteSource& source, std::uint64_t startOffset, EntrySink& sink) {
    return settings.directoryOnly ? walkCentralDirectory(source, sink)
                                  : walkArchive(source, startOffset, sink);
}

WalkOutcome Search::searchArchive(ByteSource& source, const std::string& archiveName,
                                  ArchiveFound found) {
    NamedArchive named{archiveName};
    ArchiveSink sink(*this, named, source, {});
    const WalkOutcome outcome = walk(source, startOffsetOf(archiveName, settings), sink);
    // A read that failed (a remote archive's) ended the walk: that is what is said, not how
    // the walk saw the bytes that did not come.
    const std::string failure = source.failure();
    if (!failure.empty()) {
        ++counts.archives;
        reportTrouble(TroubleKind::cannotRead, archiveName, failure);
        return outcome;
    }
    // Below a directory, files of every kind are tried: one that is no ZIP is no trouble.
    if (found == ArchiveFound::named || outcome.end != WalkEnd::notAZip) {
        ++counts.archives;
        reportWalkEnd(archiveName, {}, outcome);
    }
    return outcome;
}

void Search::reportWalkEnd(const std::string& archiveName, std::span<const std::string> chain,
                           const WalkOutcome& outcome) {
    const auto said = [&](TroubleKind kind, std::string detail) {
        reportTrouble(kind, archiveName, std::move(detail), chain);
    };
    switch (outcome.end) {
        case WalkEnd::truncated:
            said(TroubleKind::truncated, "truncated");
            break;
        case WalkEnd::damaged:
            said(TroubleKind::damaged, "damaged");
            break;
        case WalkEnd::notAZip:
            said(TroubleKind::notAZip, "not a ZIP archive");
            break;
        case WalkEnd::noCentralDirectory:
            said(TroubleKind::noCentralDirectory, "no central directory");
            break;
        case WalkEnd::cannotGoOn:
            said(TroubleKind::cannotGoOn,
                 "cannot go on after " + outcome.lastEntry +
                     ": its sizes follow its data and no central directory record gives them");
            break;
        case WalkEnd::complete:
        case WalkEnd::stoppedBySink:
            // With -z the walk ends at the first selected member: the rest is not judged.
            if (outcome.damaged && outcome.end == WalkEnd::complete) {
                said(TroubleKind::damaged, "damaged");
            }
            break;
    }
    if (outcome.overlapping) {
        said(TroubleKind::damaged, "damaged (overlapping members)");
    }
}

}  // namespace talmo
