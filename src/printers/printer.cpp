#include "printers/printer.h"

#include "printers/json_printer.h"
#include "printers/text_printer.h"

#include "path/url_name.h"

namespace talmo {

namespace {

// Whether the trouble's detail holds a member name, shown as the stream shows names; the
// other details are said as they are.
bool detailHoldsAName(TroubleKind kind) {
    return kind == TroubleKind::cannotGoOn || kind == TroubleKind::notExtracted ||
           kind == TroubleKind::optionLikeName;
}

}  // namespace

std::string_view troubleKindName(TroubleKind kind) {
    constexpr std::string_view names[] = {
        "cannot_open",  "unreadable_list", "unreadable_tree",      "truncated",
        "damaged",      "not_a_zip",       "no_central_directory", "cannot_go_on",
        "not_searched", "not_extracted",   "cannot_extract",       "option_like_name",
        "cannot_read",
    };
    static_assert(std::size(names) == static_cast<std::size_t>(TroubleKind::cannotRead) + 1);
    return names[static_cast<std::size_t>(kind)];
}

std::string chainedName(std::span<const std::string> chain, std::string_view name) {
    std::string joined;
    for (const std::string& inner : chain) {
        joined += inner;
        joined += "!/";
    }
    joined += name;
    return joined;
}

std::string Printer::troubleLine(const Trouble& trouble) {
    if (trouble.kind == TroubleKind::unreadableList) {
        // The list file's name as it was given.
        return "Cannot open " + trouble.detail;
    }
    std::string line = "talmo: ";
    if (!trouble.archive.empty() && trouble.kind != TroubleKind::optionLikeName &&
        trouble.kind != TroubleKind::cannotExtract) {
        // A member that was not extracted is named in the detail, behind its inner archives.
        // A URL's password is never said.
        const std::string_view named = trouble.said.empty() ? trouble.archive : trouble.said;
        std::string subject =
            isRemoteArchiveName(named) ? withPasswordHidden(named) : std::string(named);
        if (!trouble.chain.empty() && trouble.kind != TroubleKind::notExtracted) {
            subject += ":";
            subject +=
                chainedName(trouble.chain.first(trouble.chain.size() - 1), trouble.chain.back());
        }
        line += errorFormat.displayedName(subject);
        line += ": ";
    }
    if (detailHoldsAName(trouble.kind)) {
        line += errorFormat.displayedName(trouble.detail);
    } else {
        line += trouble.detail;
    }
    return line;
}

void Printer::printTrouble(const Trouble& trouble) {
    const std::string line = troubleLine(trouble);
    messages.write(line);
    messages.endLine();
    showTrouble(trouble, line);
}

std::unique_ptr<Printer> makePrinter(const PrintSettings& print, ListingOutput& out,
                                     ListingOutput& err, bool outCaret, bool errCaret) {
    if (print.jsonLines) {
        return std::make_unique<JsonPrinter>(print, out, err, errCaret);
    }
    return std::make_unique<TextPrinter>(print, out, err, outCaret, errCaret);
}

}  // namespace talmo
