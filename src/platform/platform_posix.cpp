#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

extern char** environ;

namespace talmo {

namespace {

constexpr int DRIVE_C = 2;
constexpr int ERROR_INVALID_DRIVE = 15;

// 1 when path names a regular file that this process may execute.
int isExecutableFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                   access(path.c_str(), X_OK) == 0
               ? 1
               : 0;
}

}  // namespace

PlatformQueries platformQueries{systemCurrentDrive, systemCurrentDirectory};

int systemCurrentDrive() {
    return DRIVE_C;
}

int systemCurrentDirectory(int drive, std::string& out) {
    if (drive != DRIVE_C + 1) {
        return ERROR_INVALID_DRIVE;
    }
    std::string directory(PATH_MAX, '\0');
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

const char* environmentValue(const char* name) {
    return std::getenv(name);
}

int isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) ? 1 : 0;
}

int runProgram(const std::string& path, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return 0;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 1;
}

std::string findProgramOnPath(const std::string& name, const char* pathText) {
    if (pathText == nullptr) {
        return {};
    }
    std::string_view rest = pathText;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        // An empty entry stands for the current directory.
        const std::string candidate =
            directory.empty() ? "./" + name : std::string(directory) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

InputFile::~InputFile() {
    close();
}

int InputFile::open(const std::string& name) {
    close();
    descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    return descriptor >= 0 ? 1 : 0;
}

void InputFile::close() {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

std::uint64_t InputFile::size() const {
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t InputFile::readAt(std::uint64_t offset, void* into, std::size_t size) {
    if (descriptor < 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got =
            pread(descriptor, bytes + total, size - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

}  // namespace talmo
