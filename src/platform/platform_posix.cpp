/*
 * Answers the platform's questions with POSIX calls. The functions in the system namespace are
 * thin steps on paths and descriptors that the code common to all systems builds on, while the
 * others implement the platform interface directly. A single drive, C, stands in for the whole
 * file system, so the working directory is rewritten with backslashes. Programs are started with
 * posix_spawn and waited for until they end.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"
#include "platform/system.h"

// POSIX leaves it to the program to declare this; spawnProgram passes it on as the child's
// environment.
extern char** environ;

namespace talmo {

namespace {

constexpr int DRIVE_C = 2;
constexpr int ERROR_INVALID_DRIVE = 15;

}  // namespace

namespace system {

const char PATH_LIST_SEPARATOR = ':';

std::string programCandidate(std::string_view directory, const std::string& name) {
    // An empty entry stands for the current directory.
    return directory.empty() ? "./" + name : std::string(directory) + "/" + name;
}

// A regular file that this process may execute.
bool isProgramFile(const std::string& path) {
    struct stat status {};
    // The check for a regular file is needed because directories can pass the X_OK test too. Links
    // are followed, so a link to a program counts as one.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

PathEntry pathEntryAt(const std::string& path) {
    struct stat status {};
    // Unlike stat, lstat describes a link itself and not its target. A failure for whatever reason
    // counts as none.
    if (lstat(path.c_str(), &status) != 0) {
        return PathEntry::none;
    }
    return S_ISLNK(status.st_mode) ? PathEntry::link : PathEntry::other;
}

// The "e" sets close-on-exec, so programs started later do not inherit the stream.
const char* const TEXT_READ_MODE = "re";

// Without O_NONBLOCK, opening a FIFO would wait for a writer for ever; regular files read the
// same either way.
int openForReading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

FileKind fileKindOf(int descriptor, std::uint64_t& length) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return FileKind::other;
    }
    if (S_ISDIR(status.st_mode)) {
        return FileKind::directory;
    }
    // The length is left untouched for a directory or a failed fstat, and means something to
    // InputFile only for a regular file.
    length = static_cast<std::uint64_t>(status.st_size);
    return S_ISREG(status.st_mode) ? FileKind::regular : FileKind::other;
}

void closeDescriptor(int descriptor) {
    ::close(descriptor);
}

long long readPiece(int descriptor, unsigned char* into, std::size_t size, std::uint64_t offset) {
    ssize_t got = 0;
    do {
        // pread takes its position as an argument and leaves the descriptor's own alone. A call
        // interrupted by a signal before it read anything is repeated; other errors go back as -1.
        got = pread(descriptor, into, size, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

bool isInMemory(int descriptor, std::uint64_t offset) {
#ifdef RWF_NOWAIT
    // A read that may not wait fails with EAGAIN where the bytes would come from the storage.
    unsigned char byte = 0;
    iovec piece{&byte, 1};
    // A read at or past the end gives 0 and so counts as in memory. Every failure counts as not in
    // memory, also where the file system does not support such reads.
    return preadv2(descriptor, &piece, 1, static_cast<off_t>(offset), RWF_NOWAIT) >= 0;
#else
    return false;
#endif
}

void startReading(int descriptor, std::uint64_t offset, std::size_t size) {
    // This is only advice, so its result is ignored. A size of 0 would stand for everything up to
    // the end of the file.
    posix_fadvise(descriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                  POSIX_FADV_WILLNEED);
}

}  // namespace system

bool readTextLine(std::FILE* file, std::string& line) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t got = getline(&buffer, &capacity, file);
    if (got > 0) {
        const std::size_t length = static_cast<std::size_t>(got);
        // The count includes the line end: "ab\n" gives 3 and a line of 2 characters. A last line
        // without a line end is kept whole, and a "\r" stays.
        line.assign(buffer, buffer[length - 1] == '\n' ? length - 1 : length);
    }
    // getline may have allocated the buffer even when it failed, so it is freed on both paths.
    std::free(buffer);
    return got > 0;
}

int systemCurrentDrive() {
    return DRIVE_C;
}

int systemCurrentDirectory(int drive, std::string& out) {
    // Drives are counted from 1 here but from 0 in systemCurrentDrive, so C is 3 here and 2 there.
    if (drive != DRIVE_C + 1) {
        return ERROR_INVALID_DRIVE;
    }
    std::string directory(PATH_MAX, '\0');
    // ERANGE means that the buffer is too short, so it is doubled until the path fits; other
    // errors are handed to the caller with out unchanged.
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            return errno;
        }
        directory.resize(directory.size() * 2);
    }
    directory.resize(directory.find('\0'));
    // getcwd gives "/home/u": the system form drops the leading separator.
    out.assign(1, '\\');
    out += backslashSeparated(directory.substr(1));
    out += '\\';
    return 0;
}

std::string backslashSeparated(const std::string& name) {
    std::string converted = name;
    for (char& c : converted) {
        if (c == '/') {
            c = '\\';
        }
    }
    return converted;
}

int startsLikeAnOption(const std::string& word) {
    return !word.empty() && word[0] == '-' ? 1 : 0;
}

void* loadSharedLibrary(const char* name) {
    // Symbols bound as they are called: a run loads only what it uses.
    return dlopen(name, RTLD_LAZY | RTLD_LOCAL);
}

void* sharedLibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

int isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) ? 1 : 0;
}

namespace {

// Starts the program with its standard output where output says; false when it did not start.
bool spawnProgram(pid_t& child, const std::string& path, char* const* argv, ProgramOutput output) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    // The duplication is carried out in the child, so this process keeps its own standard output.
    const bool ready =
        output == ProgramOutput::inherited ||
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0;
    const bool started =
        ready && posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

}  // namespace

int runProgram(const std::string& path, const std::vector<std::string>& words,
               ProgramOutput output) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        // The pointers refer to the strings in words, which outlive the call; the cast only meets
        // posix_spawn's parameter type.
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (!spawnProgram(child, path, argv.data(), output)) {
        return PROGRAM_NOT_STARTED;
    }
    int status = 0;
    // A signal handled here may interrupt the wait while the child still runs, so the wait is
    // taken up again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return PROGRAM_NOT_STARTED;
        }
    }
    // A child ended by signal 9 gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace talmo
