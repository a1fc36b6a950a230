#include "search/extraction.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/platform.h"

namespace talmo {

namespace {

constexpr const char* UNPACKER = "pkunzip.exe";

void refuseOptionLikeEntry(ListingFormat& format, std::string_view entry) {
    const std::string_view shown = format.displayedName(entry);
    std::fprintf(console.err,
                 "talmo: not extracting %.*s: a member name that begins with \"%c\" would be "
                 "read as an option\n",
                 static_cast<int>(shown.size()), shown.data(), entry[0]);
}

// Writes the question without a line end, so the answer is typed behind it.
void writePrompt(const Settings& settings, ListingFormat& format, ListingOutput& out,
                 const LocalHeader& header, std::string_view entry, const std::string& archive) {
    out.write("unzip: ");
    writeShortArchiveName(out, format.shortNameOf(archive));
    const std::string_view shown = format.displayedName(entry);
    if (!settings.verbose) {
        out.writeLeftAligned(shown, 12);
    } else {
        writeEntryFields(out, shown, "  ", formatEntryTexts(header));
    }
    out.write(" (y/n)");
    out.flush();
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
int userAgrees(const Settings& settings, ListingFormat& format, ListingOutput& out,
               const LocalHeader& header, std::string_view entry, const std::string& archive) {
    writePrompt(settings, format, out, header, entry, archive);
    return readYes();
}

// Passes silently over an unpacker that is not on PATH or does not start.
void runUnpacker(const Settings& settings, ListingOutput& out, std::string_view entry,
                 const std::string& archive) {
    const std::string program = findProgramOnPath(UNPACKER, environmentValue("PATH"));
    if (program.empty()) {
        return;
    }
    // The unpacker writes to the same console: what was written so far goes first.
    out.flush();
    std::fflush(console.out);
    std::fflush(console.err);
    runProgram(program, {"pkunzip", archive, std::string(entry), settings.unzipPath});
}

}  // namespace

void extractEntry(const Settings& settings, ListingFormat& format, ListingOutput& out,
                  const LocalHeader& header, std::string_view entry, const std::string& archive) {
    // Refused before asking: a question about an entry that cannot be extracted is wasted.
    if (startsLikeAnOption(std::string(entry))) {
        refuseOptionLikeEntry(format, entry);
        return;
    }
    if (settings.askBeforeUnzip && !userAgrees(settings, format, out, header, entry, archive)) {
        return;
    }
    runUnpacker(settings, out, entry, archive);
}

}  // namespace talmo
