// What the platform services do on every system; the system calls they rest on are in
// platform_posix.cpp and platform_win32.cpp.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/directory_tree.h"
#include "platform/system.h"

namespace talmo {

PlatformQueries platformQueries{systemCurrentDrive, systemCurrentDirectory};

const char* environmentValue(const char* name) {
    return std::getenv(name);
}

std::string findProgramOnPath(const std::string& name, const char* pathText) {
    if (pathText == nullptr) {
        return {};
    }
    std::string_view rest = pathText;
    while (true) {
        // On the last entry separator is npos, so substr takes all that is left. A list that ends
        // in a separator gets one more round with an empty entry, whose meaning programCandidate
        // decides.
        const std::size_t separator = rest.find(system::PATH_LIST_SEPARATOR);
        const std::string candidate = system::programCandidate(rest.substr(0, separator), name);
        if (!candidate.empty() && system::isProgramFile(candidate)) {
            return candidate;
        }
        if (separator == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(separator + 1);
    }
}

bool passesThroughLink(const std::string& destination, const std::vector<std::string_view>& parts) {
    std::string path = destination.empty() ? "." : destination;
    // Bounded by the system's longest path too: a longer one cannot be looked at, which ends
    // the look.
    for (const std::string_view part : parts) {
        path = joinedPath(path, std::string(part));
        const system::PathEntry entry = system::pathEntryAt(path);
        // Only a plain entry lets the look go on. A link ends it with true, and an entry that is
        // absent or cannot be looked at ends it with false.
        if (entry != system::PathEntry::other) {
            return entry == system::PathEntry::link;
        }
    }
    return false;
}

InputFile::~InputFile() {
    close();
}

std::string openProblemText(const OpenOutcome& outcome) {
    // As strerror gives it, but safe on any thread.
    return outcome.problem == OpenProblem::notRegular
               ? "not a regular file"
               : std::generic_category().message(outcome.error);
}

std::FILE* openTextFile(const std::string& name) {
    return std::fopen(name.c_str(), system::TEXT_READ_MODE);
}

OpenOutcome InputFile::open(const std::string& name) {
    // A file opened earlier is given up first, so a failed open leaves the object closed, not on
    // its old file.
    close();
    const int opened = system::openForReading(name);
    if (opened < 0) {
        const int error = errno;
        return {error == ENOENT ? OpenProblem::missing : OpenProblem::other, error};
    }
    std::uint64_t openedLength = 0;
    const system::FileKind kind = system::fileKindOf(opened, openedLength);
    if (kind != system::FileKind::regular) {
        system::closeDescriptor(opened);
        // Opening a directory for reading can succeed, so no errno is there to report; EISDIR is
        // put in by hand to give openProblemText the system's wording.
        return kind == system::FileKind::directory ? OpenOutcome{OpenProblem::other, EISDIR}
                                                   : OpenOutcome{OpenProblem::notRegular, 0};
    }
    // The members are set only after the kind was checked, so a descriptor of 0 or more means an
    // open regular file that close has to release.
    descriptor = opened;
    length = openedLength;
    return {};
}

void InputFile::close() {
    if (descriptor >= 0) {
        system::closeDescriptor(descriptor);
        // Resetting the descriptor makes a second close, such as the destructor's after an
        // explicit one, do nothing.
        descriptor = -1;
        length = 0;
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, void* into, std::size_t size) {
    // A larger offset would not fit the signed 64-bit file positions of the system calls.
    if (descriptor < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t total = 0;
    // One read may give fewer bytes than asked, so the loop goes on behind what has arrived. With
    // size 100 and pieces of 60 and 40, the second read starts at offset + 60. The end of the file
    // or an error stops it, and the bytes read until then still count.
    while (total < size) {
        const long long got =
            system::readPiece(descriptor, bytes + total, size - total, offset + total);
        if (got <= 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool readAheadUnlessInMemory(const std::string& name, std::size_t size) {
    const int descriptor = system::openForReading(name);
    if (descriptor < 0) {
        return false;
    }
    // The first byte alone is probed and stands for the whole range.
    const bool cold = !system::isInMemory(descriptor, 0);
    if (cold) {
        system::startReading(descriptor, 0, size);
    }
    system::closeDescriptor(descriptor);
    return cold;
}

void InputFile::prefetch(std::span<const std::uint64_t> offsets, std::size_t size) {
    if (descriptor < 0 || offsets.empty() || system::isInMemory(descriptor, offsets.front())) {
        return;
    }
    for (const std::uint64_t offset : offsets) {
        system::startReading(descriptor, offset, size);
    }
}

}  // namespace talmo
