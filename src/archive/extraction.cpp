#include "archive/extraction.h"

#include <cstdio>

#include "archive/report.h"
#include "cli/settings.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

namespace {

constexpr const char* UNPACKER = "pkunzip.exe";

void refuseOptionLikeEntry(const std::string& entry) {
    std::fprintf(console.err,
                 "talmo: not extracting %s: a member name that begins with \"%c\" would be read "
                 "as an option\n",
                 displayedName(entry).c_str(), entry[0]);
}

// Writes the question without a line end, so the answer is typed behind it.
void writePrompt(const LocalHeader& header, const std::string& entry, const std::string& archive) {
    const ShortArchiveName shortName = shortArchiveNameOf(archive);
    const std::string& shown = displayedName(entry);
    if (!settings.verbose) {
        std::fprintf(console.out, "unzip: %-8s.%s: %-12s (y/n)", shortName.baseName.c_str(),
                     shortName.extension.c_str(), shown.c_str());
    } else {
        const EntryTexts texts = formatEntryTexts(header);
        std::fprintf(console.out, "unzip: %-8s.%s: %-12s  %12s  %s  %s (y/n)",
                     shortName.baseName.c_str(), shortName.extension.c_str(), shown.c_str(),
                     texts.sizeText.c_str(), texts.dateText.c_str(), texts.timeText.c_str());
    }
    std::fflush(console.out);
}

// Reads one answer line to its end; 1 when it begins with "y" or "Y".
int readYes() {
    const int first = std::getc(console.in);
    for (int c = first; c != '\n' && c != EOF; c = std::getc(console.in)) {
    }
    // Forget an end of input, so that on a terminal the next entry is really asked.
    std::clearerr(console.in);
    return first == 'y' || first == 'Y' ? 1 : 0;
}

// 1 when the user answers that the entry is to be extracted.
int userAgrees(const LocalHeader& header, const std::string& entry, const std::string& archive) {
    writePrompt(header, entry, archive);
    return readYes();
}

// Passes silently over an unpacker that is not on PATH or does not start.
void runUnpacker(const std::string& entry, const std::string& archive) {
    const std::string program = findProgramOnPath(UNPACKER, environmentValue("PATH"));
    if (program.empty()) {
        return;
    }
    // The unpacker writes to the same console: what was written so far goes first.
    std::fflush(console.out);
    std::fflush(console.err);
    runProgram(program, {"pkunzip", archive, entry, settings.unzipPath});
}

}  // namespace

void extractEntry(const LocalHeader& header, const std::string& entry, const std::string& archive) {
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    if (startsLikeAnOption(entry)) {
        refuseOptionLikeEntry(entry);
        return;
    }
    if (settings.askBeforeUnzip && !userAgrees(header, entry, archive)) {
        return;
    }
    runUnpacker(entry, archive);
}

}  // namespace talmo
