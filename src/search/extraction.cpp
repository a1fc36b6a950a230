#include "search/extraction.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

namespace {

constexpr const char* UNPACKER = "pkunzip.exe";

void refuseOptionLikeEntry(ListingFormat& format, const std::string& entry) {
    std::fprintf(console.err,
                 "talmo: not extracting %s: a member name that begins with \"%c\" would be read "
                 "as an option\n",
                 format.displayedName(entry).c_str(), entry[0]);
}

// Writes the question without a line end, so the answer is typed behind it.
void writePrompt(const Settings& settings, ListingFormat& format, const LocalHeader& header,
                 const std::string& entry, const std::string& archive) {
    std::fputs("unzip: ", console.out);
    writeShortArchiveName(console.out, format.shortNameOf(archive));
    const std::string& shown = format.displayedName(entry);
    if (!settings.verbose) {
        std::fprintf(console.out, "%-12s (y/n)", shown.c_str());
    } else {
        writeEntryFields(console.out, shown, "  ", formatEntryTexts(header), ' ');
        std::fputs("(y/n)", console.out);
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
int userAgrees(const Settings& settings, ListingFormat& format, const LocalHeader& header,
               const std::string& entry, const std::string& archive) {
    writePrompt(settings, format, header, entry, archive);
    return readYes();
}

// Passes silently over an unpacker that is not on PATH or does not start.
void runUnpacker(const Settings& settings, const std::string& entry, const std::string& archive) {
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

void extractEntry(const Settings& settings, ListingFormat& format, const LocalHeader& header,
                  const std::string& entry, const std::string& archive) {
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    if (startsLikeAnOption(entry)) {
        refuseOptionLikeEntry(format, entry);
        return;
    }
    if (settings.askBeforeUnzip && !userAgrees(settings, format, header, entry, archive)) {
        return;
    }
    runUnpacker(settings, entry, archive);
}

}  // namespace talmo
