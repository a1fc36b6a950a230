// JSON Lines: one object a line, each with its "type". A "member" object for each selected
// member (with -z an "archive" object for each archive instead), a "trouble" object for each
// message that standard error gets, and at the end of the run a "summary". A name is
// {"text": ...} when it is valid UTF-8 and {"bytes": BASE64} otherwise, so no byte is lost.
// docs/talmo-json.schema.json describes the objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printers/printer.h"

namespace talmo {

// Appends name as a JSON name object: {"text":"..."} or {"bytes":"..."}.
void appendJsonName(std::string& out, std::string_view name);
// The room that putJsonName may need for a name of size bytes.
std::size_t jsonNameRoom(std::size_t size);
// Writes name as a JSON name object at at, in jsonNameRoom(name.size()) bytes; the end of what
// it wrote.
char* putJsonName(char* at, std::string_view name);

// What the summary of a run counts.
struct RunSummary {
    std::uint64_t archives = 0;  // archives searched
    std::uint64_t selected = 0;  // members selected
    std::uint64_t troubles = 0;  // trouble messages
    int status = 0;              // the exit status
};

// The summary line, with its line end.
std::string jsonSummaryLine(const RunSummary& summary);

class JsonPrinter final : public Printer {
  public:
    JsonPrinter(const PrintSettings& print, ListingOutput& out, ListingOutput& err, bool errCaret)
        : Printer(out, err, errCaret), archivesOnly(print.mode == ListingMode::archiveNames) {}

    bool printEntry(const FoundEntry& entry) override;

  private:
    void showTrouble(const Trouble& trouble, std::string_view line) override;
    // The archive as a name object, made once for all its members.
    const std::string& archiveObject(std::string_view archive);
    // A member line up to its name: made once per archive (and chain of inner archives) for
    // its own members. Inline, as every member asks.
    const std::string& memberPrefix(std::string_view archive, std::span<const std::string> chain) {
        if (prefixKnown && chain.empty() && prefixChain.empty() && archive == prefixArchive) {
            return prefix;
        }
        return remadePrefix(archive, chain);
    }
    // memberPrefix, made again when the archive or its chain changed.
    const std::string& remadePrefix(std::string_view archive, std::span<const std::string> chain);

    const bool archivesOnly;
    std::string line;  // the line being made
    std::string archiveName;
    std::string archiveJson;
    bool archiveKnown = false;
    std::string prefixArchive;
    std::vector<std::string> prefixChain;
    std::string prefix;
    bool prefixKnown = false;
};

}  // namespace talmo
