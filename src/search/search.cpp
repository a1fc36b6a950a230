#include "search/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "archive/member_source.h"
#include "path/file_name.h"
#include "path/url_name.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "search/extraction.h"
#include "search/report.h"

namespace talmo {

namespace {

bool isExeName(const std::string& name) {
    const char* extension = extensionOf(name.c_str());
    return extension != nullptr && std::strlen(extension) == 3 && (extension[0] | 0x20) == 'e' &&
           (extension[1] | 0x20) == 'x' && (extension[2] | 0x20) == 'e';
}

// What ends each listing line: a line end, or with -0 a NUL.
char lineEndOf(const Settings& settings) {
    return settings.nulEndedLines ? '\0' : '\n';
}

}  // namespace

std::uint64_t startOffsetOf(const std::string& archiveName, const Settings& settings) {
    if (!isExeName(archiveName)) {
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

// Selects each entry of one archive's walk and reports or extracts it; with -N it searches
// the inner archives among the entries as well, each with a sink of its own.
class Search::ArchiveSink final : public EntrySink {
  public:
    // The sink of an archive at level (0 for the archive named) held in walked, whose members
    // are shown behind chain ("lib/a.jar!/", empty at level 0).
    ArchiveSink(Search& search, NamedArchive& archive, ByteSource& walked, std::string chain,
                int level)
        : owner(search),
          named(archive),
          source(walked),
          memberChain(std::move(chain)),
          depth(level) {}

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
        const bool matches =
            selection.isNameSelected(name, 0, owner.matchState) != 0 ||
            (depth > 0 && selection.isNameSelected(shownName(name), 0, owner.matchState));
        return matches != inverted;
    }

    // The entry's name behind the chain of the inner archives it lies in, as it is shown;
    // valid as long as the name and until the next call.
    std::string_view shownName(std::string_view name) {
        if (memberChain.empty()) {
            return name;
        }
        shown.assign(memberChain);
        shown += name;
        return shown;
    }

    // Reports or extracts a selected entry; whether the walk goes on.
    bool handOn(const Entry& entry) {
        const Settings& run = owner.settings;
        owner.noteSelected();
        if (!run.unzipMatches) {
            return !reportEntry(run, owner.format, owner.output, entry.header,
                                shownName(entry.name), named.name);
        }
        handToUnpacker(entry);
        return true;
    }

    // Extracts a selected entry, or says why it is not.
    void handToUnpacker(const Entry& entry) {
        // The unpacker takes one archive and a member of it, which a member of an inner
        // archive is not.
        if (depth > 0) {
            owner.reportNotExtracted(named.name, std::string(shownName(entry.name)),
                                     "a member of an inner archive");
        } else {
            owner.extract(entry, named.name);
        }
    }

    // Searches the archive that the entry may hold, or says why it was not searched; whether
    // the walk goes on.
    bool searchInnerArchive(const Entry& entry) {
        const NestingLimits& bounds = owner.limits;
        const std::string inner(shownName(entry.name));
        if (depth >= bounds.depth) {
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
        ArchiveSink innerSink(owner, named, member.source(), inner + "!/", depth + 1);
        return innerWalkEnded(inner, owner.walk(member.source(), 0, innerSink));
    }

    // Says how the walk of an inner archive ended, as for an archive named; whether the walk of
    // this one goes on. Data that is no ZIP archive (with -c, data without a central
    // directory) makes the member just a member: nothing is said.
    bool innerWalkEnded(const std::string& inner, const WalkOutcome& outcome) {
        // The archive named could not be read on: the walk of the named one says why.
        if (!source.failure().empty()) {
            return false;
        }
        if (outcome.end != WalkEnd::notAZip && outcome.end != WalkEnd::noCentralDirectory) {
            owner.reportWalkEnd(named.name + ":" + inner, outcome);
        }
        return outcome.end != WalkEnd::stoppedBySink;
    }

    // "talmo: NAMED:INNER: not searched: WHY", trouble.
    void notSearched(const std::string& inner, const std::string& why) {
        owner.reportTrouble(named.name + ":" + inner, "not searched: " + why);
    }

    // Says why the inner archive's data could not be opened. byTotal: the limit was what the
    // inner archives of the archive named may still inflate to.
    void sayNotOpened(const std::string& inner, MemberOpening opening, const LocalHeader& header,
                      bool byTotal) {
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
                    return notSearched(inner, "the inner archives of " + named.name +
                                                  " inflate to more than " +
                                                  sizeText(bounds.inflatedPerArchive) + " in all");
                }
                return notSearched(inner,
                                   "inflates to more than " + sizeText(bounds.innerArchiveSize));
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
    const std::string memberChain;
    const int depth;
    std::string shown;  // the last name shownName built
};

Search::Search(const Settings& runSettings, const NameSelection& runExpressions,
               CaretNotation caret, NestingLimits nestingLimits)
    : settings(runSettings),
      expressions(runExpressions),
      limits(nestingLimits),
      format(caret.out),
      errorFormat(caret.err),
      output(console.out, caret.out, lineEndOf(runSettings)),
      errorOutput(console.err, true) {}

Search::Search(const Settings& runSettings, const NameSelection& runExpressions,
               CaretNotation caret, TextReceiver& listing, TextReceiver& messages,
               NestingLimits nestingLimits, InflationMemory& memory)
    : settings(runSettings),
      expressions(runExpressions),
      limits(nestingLimits),
      format(caret.out),
      errorFormat(caret.err),
      output(listing, caret.out, lineEndOf(runSettings)),
      errorOutput(messages, true),
      inflater(memory) {}

void Search::reportTrouble(const std::string& name, const std::string& what) {
    sayTrouble(shownInError(name) + ": " + what);
}

std::string Search::shownInError(std::string_view name) {
    if (isRemoteArchiveName(name)) {
        return std::string(errorFormat.displayedName(withPasswordHidden(name)));
    }
    return std::string(errorFormat.displayedName(name));
}

void Search::reportUnreadableList(const std::string& list) {
    errorOutput.write("Cannot open ");
    errorOutput.write(list);
    errorOutput.endLine();
    counts.trouble = true;
}

void Search::sayTrouble(const std::string& text) {
    errorOutput.write("talmo: ");
    errorOutput.write(text);
    errorOutput.endLine();
    counts.trouble = true;
}

const std::string* Search::unpacker() {
    if (!unpackerLooked) {
        unpackerLooked = true;
        unpackerPath = findProgramOnPath(UNPACKER, environmentValue("PATH"));
        if (unpackerPath.empty()) {
            sayTrouble(std::string("cannot extract: ") + UNPACKER + " is not on PATH");
        }
    }
    return unpackerPath.empty() ? nullptr : &unpackerPath;
}

void Search::extract(const Entry& entry, const std::string& archiveName) {
    const std::string name(entry.name);
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    if (startsLikeAnOption(name)) {
        sayTrouble("not extracting " + shownInError(name) + ": a member name that begins with \"" +
                   name.substr(0, 1) + "\" would be read as an option");
        return;
    }
    const std::string* program = unpacker();
    if (program == nullptr) {
        return;
    }
    const ExtractionResult result =
        extractEntry(settings, format, output, entry.header, name, archiveName, *program);
    if (result.end == ExtractionEnd::notStarted) {
        reportNotExtracted(archiveName, name, std::string(UNPACKER) + " could not be started");
    } else if (result.end == ExtractionEnd::failed) {
        reportNotExtracted(
            archiveName, name,
            std::string(UNPACKER) + " ended with status " + std::to_string(result.status));
    } else if (result.end == ExtractionEnd::linkInPath) {
        reportNotExtracted(archiveName, name, "a symbolic link in its path");
    }
}

void Search::reportNotExtracted(const std::string& archive, const std::string& member,
                                const std::string& why) {
    reportTrouble(archive, shownInError(member) + " not extracted (" + why + ")");
}

WalkOutcome Search::walk(ByteSource& source, std::uint64_t startOffset, EntrySink& sink) {
    return settings.directoryOnly ? walkCentralDirectory(source, sink)
                                  : walkArchive(source, startOffset, sink);
}

WalkOutcome Search::searchArchive(ByteSource& source, const std::string& archiveName,
                                  ArchiveFound found) {
    NamedArchive named{archiveName};
    ArchiveSink sink(*this, named, source, "", 0);
    const WalkOutcome outcome = walk(source, startOffsetOf(archiveName, settings), sink);
    // A read that failed (a remote archive's) ended the walk: that is what is said, not how
    // the walk saw the bytes that did not come.
    const std::string failure = source.failure();
    if (!failure.empty()) {
        reportTrouble(archiveName, failure);
        return outcome;
    }
    // Below a directory, files of every kind are tried: one that is no ZIP is no trouble.
    if (found == ArchiveFound::named || outcome.end != WalkEnd::notAZip) {
        reportWalkEnd(archiveName, outcome);
    }
    return outcome;
}

void Search::reportWalkEnd(const std::string& archiveName, const WalkOutcome& outcome) {
    switch (outcome.end) {
        case WalkEnd::truncated:
            reportTrouble(archiveName, "truncated");
            break;
        case WalkEnd::damaged:
            reportTrouble(archiveName, "damaged");
            break;
        case WalkEnd::notAZip:
            reportTrouble(archiveName, "not a ZIP archive");
            break;
        case WalkEnd::noCentralDirectory:
            reportTrouble(archiveName, "no central directory");
            break;
        case WalkEnd::cannotGoOn:
            reportTrouble(archiveName, "cannot go on after " + shownInError(outcome.lastEntry) +
                                           ": its sizes follow its data and no central directory "
                                           "record gives them");
            break;
        case WalkEnd::complete:
        case WalkEnd::stoppedBySink:
            // With -z the walk ends at the first selected member: the rest is not judged.
            if (outcome.damaged && outcome.end == WalkEnd::complete) {
                reportTrouble(archiveName, "damaged");
            }
            break;
    }
    if (outcome.overlapping) {
        reportTrouble(archiveName, "damaged (overlapping members)");
    }
}

}  // namespace talmo
