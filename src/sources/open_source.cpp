#include "sources/open_source.h"

#include <cerrno>
#include <utility>

#include "path/file_name.h"
#include "platform/platform.h"

namespace talmo {

namespace {

bool isDirectoryProblem(const OpenOutcome& outcome) {
    return outcome.problem == OpenProblem::other && outcome.error == EISDIR;
}

// Why a file could not be opened; of a directory, which only a word or list line names (a
// walk below one hands on files alone), how it would be searched.
std::string problemText(const OpenOutcome& outcome) {
    return openProblemText(outcome) +
           (isDirectoryProblem(outcome) ? " (use -r to search below it)" : "");
}

// The file of that name, as a source that owns it.
OpenedSource openFile(const std::string& name, OpenOutcome& outcome) {
    auto file = std::make_unique<InputFile>();
    outcome = file->open(name);
    if (!outcome.opened()) {
        return {nullptr, name, problemText(outcome)};
    }
    return {std::make_unique<FileSource>(std::move(file)), name, {}};
}

}  // namespace

std::string nameTriedFirst(const ArchiveName& item) {
    switch (item.kind) {
        case ArchiveName::Kind::named:
            return extensionOf(item.name.c_str()) != nullptr ? item.name : item.name + ".zip";
        case ArchiveName::Kind::belowDirectory:
            return item.name;
        case ArchiveName::Kind::remote:
        case ArchiveName::Kind::unreadableList:
        case ArchiveName::Kind::unreadableInTree:
            break;
    }
    return {};
}

OpenedSource openSource(const ArchiveName& item, const RemoteOptions& remote) {
    if (item.kind == ArchiveName::Kind::remote) {
        RemoteOpening opening = openRemoteArchive(item.name, remote);
        return {std::move(opening.source), item.name, std::move(opening.problem)};
    }
    const std::string first = nameTriedFirst(item);
    OpenOutcome firstOutcome;
    OpenedSource opened = openFile(first, firstOutcome);
    if (opened.source != nullptr || first == item.name) {
        return opened;
    }
    OpenOutcome bareOutcome;
    OpenedSource bare = openFile(item.name, bareOutcome);
    if (bare.source != nullptr) {
        return bare;
    }
    // The reason that says most: that of the name that is there, if one is. A directory is
    // named alone, for -r to be given it.
    const bool firstMissing = firstOutcome.problem == OpenProblem::missing;
    const OpenOutcome& said = firstMissing ? bareOutcome : firstOutcome;
    if (isDirectoryProblem(said)) {
        return {nullptr, firstMissing ? item.name : first, problemText(said)};
    }
    return {nullptr, first + " or " + item.name, openProblemText(said)};
}

bool readAheadOf(const std::string& name, std::size_t size) {
    return readAheadUnlessInMemory(name, size);
}

}  // namespace talmo
