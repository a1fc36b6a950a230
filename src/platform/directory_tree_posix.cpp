#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/directory_tree.h"

namespace talmo {

namespace {

// Closes a directory stream, and its descriptor with it.
struct CloseDirectory {
    void operator()(DIR* stream) const { closedir(stream); }
};
using DirectoryStream = std::unique_ptr<DIR, CloseDirectory>;

// The system's text for an errno value, as strerror gives it, but safe on any thread.
std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// The directory's stream, or null with errno set. Below the root, O_NOFOLLOW keeps a
// directory that was replaced by a symbolic link since it was listed from being followed.
DirectoryStream openDirectory(const std::string& directory, int followLink) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(directory.c_str(), flags);
    if (descriptor < 0) {
        return nullptr;
    }
    DIR* stream = fdopendir(descriptor);
    if (stream == nullptr) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
    }
    return DirectoryStream(stream);
}

// What an entry is, as far as the walk cares.
enum class EntryKind { regularFile, directory, other, unknown };

// The entry's kind as the directory tells it, or, on a file system that does not, as lstat
// does; unknown, with errno set, when neither can say.
EntryKind kindOf(DIR* stream, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::regularFile;
        case DT_DIR:
            return EntryKind::directory;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::other;
    }
    struct stat status {};
    if (fstatat(dirfd(stream), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::unknown;
    }
    if (S_ISREG(status.st_mode)) {
        return EntryKind::regularFile;
    }
    return S_ISDIR(status.st_mode) ? EntryKind::directory : EntryKind::other;
}

// Adds the entry when it is a regular file or a directory; reports one whose kind cannot be
// learnt.
void addEntry(const std::string& directory, DIR* stream, const dirent& entry,
              DirectoryTreeSink& sink, std::vector<std::string>& entries) {
    const std::string name = entry.d_name;
    if (name == "." || name == "..") {
        return;
    }
    switch (kindOf(stream, entry)) {
        case EntryKind::regularFile:
            entries.push_back(name);
            break;
        case EntryKind::directory:
            entries.push_back(name + '/');
            break;
        case EntryKind::other:
            break;
        case EntryKind::unknown:
            // An entry removed since the directory was read is simply gone.
            if (errno != ENOENT) {
                sink.unreadable(joinedPath(directory, name), reasonOf(errno));
            }
            break;
    }
}

}  // namespace

int isDirectory(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

void listDirectory(const std::string& directory, int followLink, DirectoryTreeSink& sink,
                   std::vector<std::string>& entries) {
    const DirectoryStream stream = openDirectory(directory, followLink);
    if (stream == nullptr) {
        sink.unreadable(directory, reasonOf(errno));
        return;
    }
    while (true) {
        // readdir tells its end from an error only through errno.
        errno = 0;
        const dirent* entry = readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) {
                sink.unreadable(directory, reasonOf(errno));
            }
            return;
        }
        addEntry(directory, stream.get(), *entry, sink, entries);
    }
}

std::string joinedPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + '/' + name;
}

}  // namespace talmo
