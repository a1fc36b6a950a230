#include "search/extraction.h"

#include <cstdio>

#include "path/member_path.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

namespace {

// Writes the question without a line end, so the answer is typed behind it.
void writePrompt(const Settings& settings, ListingFormat& format, ListingOutput& out,
                 const LocalHeader& header, const std::string& entry, const std::string& archive) {
    out.write("unzip: ");
    writeShortArchiveName(out, format.shortNameOf(archive));
    const std::string_view shown = format.displayedName(entry);
    if (!settings.verbose) {
        out.writeLeftAligned(shown, NAME_COLUMNS);
    } else {
        writeEntryFields(out, shown, "  ", formatEntryTexts(header));
    }
    out.write(" (y/n)");
    out.flush();
    std::fflush(console.out);
}

// Reads one answer line to its end; 1 when it begins with "y" or "Y". The prompt was written
// through out, which ends its line when the answer did not.
int readYes(ListingOutput& out) {
    const int first = std::getc(console.in);
    int c = first;
    while (c != '\n' && c != EOF) {
        c = std::getc(console.in);
    }
    if (c == EOF) {
        // No line end was read, so none was echoed: the prompt still ends its line, so that
        // no two prompts, nor a prompt and what follows it, share one. A line end, even with
        // -0: the line is the user's, not the listing's.
        out.write("\n");
        out.flush();
    }
    // Forget an end of input, so that on a terminal the next entry is really asked.
    std::clearerr(console.in);
    return first == 'y' || first == 'Y' ? 1 : 0;
}

// 1 when the user answers that the entry is to be extracted.
int userAgrees(const Settings& settings, ListingFormat& format, ListingOutput& out,
               const LocalHeader& header, const std::string& entry, const std::string& archive) {
    writePrompt(settings, format, out, header, entry, archive);
    return readYes(out);
}

ExtractionResult runUnpacker(const Settings& settings, ListingOutput& out, const std::string& entry,
                             const std::string& archive, const std::string& unpackerPath) {
    // The unpacker writes to the same console: what was written so far goes first.
    out.flush();
    std::fflush(console.out);
    std::fflush(console.err);
    // Under --json standard output holds JSON Lines only: what the unpacker says goes beside
    // talmo's own messages.
    const ProgramOutput output =
        settings.jsonLines ? ProgramOutput::standardError : ProgramOutput::inherited;
    const int status =
        runProgram(unpackerPath, {"pkunzip", archive, entry, settings.unzipPath}, output);
    if (status == PROGRAM_NOT_STARTED) {
        return {ExtractionEnd::notStarted};
    }
    return status == 0 ? ExtractionResult{ExtractionEnd::extracted}
                       : ExtractionResult{ExtractionEnd::failed, status};
}

}  // namespace

ExtractionResult extractEntry(const Settings& settings, ListingFormat& format, ListingOutput& out,
                              const LocalHeader& header, const std::string& entry,
                              const std::string& archive, const std::string& unpackerPath) {
    if (settings.askBeforeUnzip && !userAgrees(settings, format, out, header, entry, archive)) {
        return {ExtractionEnd::declined};
    }
    // An earlier member may have made the link, or anything else may have: looked at last,
    // after the answer, so that the file system has the least time to change before the
    // unpacker writes.
    if (passesThroughLink(settings.unzipPath, directoriesPassedThrough(entry))) {
        return {ExtractionEnd::linkInPath};
    }
    return runUnpacker(settings, out, entry, archive, unpackerPath);
}

}  // namespace talmo
