#include "search/search.h"

#include <cstdio>
#include <cstring>

#include "path/file_name.h"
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

// Selects each entry of one archive's walk and reports or extracts it.
class Search::ArchiveSink final : public EntrySink {
  public:
    ArchiveSink(Search& search, const std::string& archive) : owner(search), archiveName(archive) {}

    bool takeEntry(const Entry& entry) override {
        const Settings& run = owner.settings;
        if (!owner.expressions.isNameSelected(entry.name, run.invertMatch, owner.matchState)) {
            return true;
        }
        owner.noteSelected();
        if (run.unzipMatches) {
            owner.extract(entry, archiveName);
            return true;
        }
        return !reportEntry(run, owner.format, owner.output, entry.header, entry.name, archiveName);
    }

  private:
    Search& owner;
    const std::string& archiveName;
};

Search::Search(const Settings& runSettings, const NameSelection& runExpressions,
               CaretNotation caret)
    : settings(runSettings),
      expressions(runExpressions),
      format(caret.out),
      errorFormat(caret.err),
      output(console.out, caret.out, settings.nulEndedLines ? '\0' : '\n') {}

void Search::reportTrouble(const std::string& name, const std::string& what) {
    sayTrouble(std::string(errorFormat.displayedName(name)) + ": " + what);
}

void Search::sayTrouble(const std::string& text) {
    std::fprintf(console.err, "talmo: %s\n", text.c_str());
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
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    const std::string name(entry.name);
    if (startsLikeAnOption(name)) {
        sayTrouble("not extracting " + std::string(errorFormat.displayedName(name)) +
                   ": a member name that begins with \"" + name.substr(0, 1) +
                   "\" would be read as an option");
        return;
    }
    const std::string* program = unpacker();
    if (program == nullptr) {
        return;
    }
    const ExtractionResult result =
        extractEntry(settings, format, output, entry.header, name, archiveName, *program);
    const std::string shown(errorFormat.displayedName(name));
    if (result.end == ExtractionEnd::notStarted) {
        reportTrouble(archiveName,
                      shown + " not extracted (" + UNPACKER + " could not be started)");
    } else if (result.end == ExtractionEnd::failed) {
        reportTrouble(archiveName, shown + " not extracted (" + UNPACKER + " ended with status " +
                                       std::to_string(result.status) + ")");
    }
}

WalkOutcome Search::searchArchive(ByteSource& source, const std::string& archiveName) {
    ArchiveSink sink(*this, archiveName);
    const WalkOutcome outcome =
        settings.directoryOnly ? walkCentralDirectory(source, sink)
                               : walkArchive(source, startOffsetOf(archiveName, settings), sink);
    reportWalkEnd(archiveName, outcome);
    return outcome;
}

void Search::reportWalkEnd(const std::string& archiveName, const WalkOutcome& outcome) {
    switch (outcome.end) {
        case WalkEnd::truncated:
            reportTrouble(archiveName, "truncated");
            return;
        case WalkEnd::damaged:
            reportTrouble(archiveName, "damaged");
            return;
        case WalkEnd::notAZip:
            reportTrouble(archiveName, "not a ZIP archive");
            return;
        case WalkEnd::noCentralDirectory:
            reportTrouble(archiveName, "no central directory");
            return;
        case WalkEnd::cannotGoOn:
            reportTrouble(archiveName,
                          "cannot go on after " +
                              std::string(errorFormat.displayedName(outcome.lastEntry)) +
                              ": its sizes follow its data and no central directory "
                              "record gives them");
            return;
        case WalkEnd::complete:
        case WalkEnd::stoppedBySink:
            // With -z the walk ends at the first selected member: the rest is not judged.
            if (outcome.damaged && outcome.end == WalkEnd::complete) {
                reportTrouble(archiveName, "damaged");
            }
            return;
    }
}

}  // namespace talmo
