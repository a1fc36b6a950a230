#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/command_line_win32.h"
#include "platform/platform.h"
#include "platform/system.h"

// Asks the runtime's start-up code to expand the wildcard words of the command line, as
// cmd.exe leaves them to the program.
extern "C" {
int _dowildcard = -1;
}

namespace talmo {

namespace {

constexpr int DRIVE_COUNT = 26;

// "X:\" in front of every current directory the runtime gives.
constexpr std::size_t DRIVE_ROOT_LENGTH = 3;

// The word as the start-up code reads the program's own name: up to the first blank
// outside quotes, backslashes taken literally, so it can only be enclosed.
std::string programNameWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t") == std::string::npos) {
        return word;
    }
    return '"' + word + '"';
}

// The word enclosed in quotes, each quote in it behind a backslash and each run of
// backslashes before a quote or before the closing quote doubled, so that the start-up code
// gives the word back.
std::string quotedWord(const std::string& word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

// Wildcard characters are quoted too, so that a program whose start-up code expands them
// still receives the word as given.
std::string argumentWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"*?") == std::string::npos) {
        return word;
    }
    return quotedWord(word);
}

}  // namespace

namespace system {

const char PATH_LIST_SEPARATOR = ';';

std::string programCandidate(std::string_view directory, const std::string& name) {
    // An empty entry names no directory: the current one is never searched unasked.
    if (directory.empty()) {
        return {};
    }
    const char last = directory.back();
    return std::string(directory) + (last == '\\' || last == '/' ? "" : "\\") + name;
}

// A file that is no directory.
bool isProgramFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// GetFileAttributes looks at a reparse point itself, not at what it leads to.
PathEntry pathEntryAt(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathEntry::none;
    }
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? PathEntry::link : PathEntry::other;
}

// "N" keeps the file from programs this one starts; text mode ends the file at Ctrl-Z.
const char* const TEXT_READ_MODE = "rN";

int openForReading(const std::string& name) {
    // Windows refuses to open a directory with a mere "access denied": say what it is.
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return -1;
    }
    return _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

FileKind fileKindOf(int descriptor, std::uint64_t& length) {
    struct _stati64 status {};
    if (_fstati64(descriptor, &status) != 0) {
        return FileKind::other;
    }
    length = static_cast<std::uint64_t>(status.st_size);
    return (status.st_mode & _S_IFMT) == _S_IFREG ? FileKind::regular : FileKind::other;
}

void closeDescriptor(int descriptor) {
    _close(descriptor);
}

long long readPiece(int descriptor, unsigned char* into, std::size_t size, std::uint64_t offset) {
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    // One read takes at most what an unsigned int counts; the caller asks again for the rest.
    const std::size_t piece = std::min<std::size_t>(size, INT_MAX);
    return _read(descriptor, into, static_cast<unsigned int>(piece));
}

// Reads through the C runtime cannot be started ahead, so there is nothing to prefetch: every
// byte counts as in memory.
bool isInMemory(int, std::uint64_t) {
    return true;
}

void startReading(int, std::uint64_t, std::size_t) {}

}  // namespace system

bool readTextLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = _fgetc_nolock(file);
    if (c == EOF) {
        return false;
    }
    for (; c != EOF && c != '\n'; c = _fgetc_nolock(file)) {
        line.push_back(static_cast<char>(c));
    }
    return true;
}

int systemCurrentDrive() {
    return _getdrive() - 1;
}

int systemCurrentDirectory(int drive, std::string& out) {
    if (drive < 1 || drive > DRIVE_COUNT) {
        return ERROR_INVALID_DRIVE;
    }
    std::string directory(MAX_PATH, '\0');
    while (_getdcwd(drive, directory.data(), static_cast<int>(directory.size())) == nullptr) {
        // The runtime refuses a drive that does not exist with EACCES.
        if (errno != ERANGE) {
            return errno == EACCES ? ERROR_INVALID_DRIVE : errno;
        }
        directory.resize(directory.size() * 2);
    }
    directory.resize(directory.find('\0'));
    // The runtime gives "C:\TOOLS\ZIP", or "C:\" for the root; some runtimes end the
    // directory of a drive that is not the current one with a backslash as well.
    if (directory.size() > DRIVE_ROOT_LENGTH && directory.back() == '\\') {
        directory.pop_back();
    }
    out.assign(1, '\\');
    if (directory.size() > DRIVE_ROOT_LENGTH) {
        out += directory.substr(DRIVE_ROOT_LENGTH);
    }
    out += '\\';
    return 0;
}

std::string backslashSeparated(const std::string& name) {
    return name;
}

int startsLikeAnOption(const std::string& word) {
    return !word.empty() && (word[0] == '-' || word[0] == '/') ? 1 : 0;
}

void* loadSharedLibrary(const char* name) {
    return reinterpret_cast<void*>(LoadLibraryA(name));
}

void* sharedLibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) ? 1 : 0;
}

std::string commandLineOf(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += i == 0 ? programNameWord(words[i]) : argumentWord(words[i]);
    }
    return line;
}

int runProgram(const std::string& path, const std::vector<std::string>& words,
               ProgramOutput output) {
    std::string line = commandLineOf(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output == ProgramOutput::standardError) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process{};
    // The standard handles are inherited, so that the program writes where this one does
    // (or, as asked, its output where this one's errors go).
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return PROGRAM_NOT_STARTED;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

}  // namespace talmo
