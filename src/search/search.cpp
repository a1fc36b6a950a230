#include "search/search.h"

#include <cstdio>
#include <cstring>

#include "path/file_name.h"
#include "platform/console.h"
#include "search/extraction.h"
#include "search/report.h"

namespace talmo {

namespace {

bool isExeName(const std::string& name) {
    const char* extension = extensionOf(name.c_str());
    return extension != nullptr && std::strlen(extension) == 3 && (extension[0] | 0x20) == 'e' &&
           (extension[1] | 0x20) == 'x' && (extension[2] | 0x20) == 'e';
}

// What went wrong in a walk of the central directory that ended so, or null.
const char* directoryTrouble(WalkEnd end) {
    switch (end) {
        case WalkEnd::noCentralDirectory:
            return "no central directory";
        case WalkEnd::recordCutShort:
            return "truncated";
        case WalkEnd::notARecord:
            return "damaged";
        default:
            return nullptr;
    }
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
            extractEntry(run, owner.format, owner.output, entry.header, entry.name, archiveName);
            return true;
        }
        return !reportEntry(run, owner.format, owner.output, entry.header, entry.name, archiveName);
    }

  private:
    Search& owner;
    const std::string& archiveName;
};

Search::Search(const Settings& runSettings, const ExpressionList& runExpressions,
               CaretNotation caret)
    : settings(runSettings),
      expressions(runExpressions),
      format(caret.out),
      errorFormat(caret.err),
      output(console.out, caret.out) {}

void Search::reportTrouble(const std::string& name, const std::string& what) {
    const std::string_view shown = errorFormat.displayedName(name);
    std::fprintf(console.err, "talmo: %.*s: %s\n", static_cast<int>(shown.size()), shown.data(),
                 what.c_str());
    counts.trouble = true;
}

WalkOutcome Search::searchArchive(ByteSource& source, const std::string& archiveName) {
    ArchiveSink sink(*this, archiveName);
    if (!settings.directoryOnly) {
        return walkArchive(source, startOffsetOf(archiveName, settings), sink);
    }
    const WalkOutcome outcome = walkCentralDirectory(source, sink);
    if (const char* what = directoryTrouble(outcome.end)) {
        reportTrouble(archiveName, what);
    }
    return outcome;
}

}  // namespace talmo
