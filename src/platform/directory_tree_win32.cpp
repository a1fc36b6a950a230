#include <windows.h>

#include <string>

#include "platform/directory_tree.h"

namespace talmo {

namespace {

// The system's text for an error code, without the full stop and line end it comes with.
std::string reasonOf(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && std::string(" .\r\n").find(reason.back()) != std::string::npos) {
        reason.pop_back();
    }
    return reason;
}

// Adds a found entry when it is a file or a directory. Reparse points (symbolic links and
// junctions) are passed over, to files and to directories alike.
void addEntry(const WIN32_FIND_DATAA& found, std::vector<std::string>& entries) {
    const std::string name = found.cFileName;
    const DWORD attributes = found.dwFileAttributes;
    if (name == "." || name == ".." ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return;
    }
    entries.push_back((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? name + '/' : name);
}

// The separator the user gave in directory: the last one it holds, else "\".
char separatorOf(const std::string& directory) {
    const std::size_t last = directory.find_last_of("\\/");
    return last == std::string::npos ? '\\' : directory[last];
}

}  // namespace

int isDirectory(const std::string& name) {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 1
               : 0;
}

// The root is followed by the search itself; below it no reparse point is listed, so there
// is no link to refuse.
void listDirectory(const std::string& directory, int, DirectoryTreeSink& sink,
                   std::vector<std::string>& entries) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(joinedPath(directory, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // The empty root of a drive holds not even "." and "..".
        if (error != ERROR_FILE_NOT_FOUND) {
            sink.unreadable(directory, reasonOf(error));
        }
        return;
    }
    do {
        addEntry(found, entries);
    } while (FindNextFileA(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        sink.unreadable(directory, reasonOf(error));
    }
}

std::string joinedPath(const std::string& directory, const std::string& name) {
    // "C:" names the current directory of drive C, which a separator would turn into its root.
    if (!directory.empty() && std::string("\\/:").find(directory.back()) != std::string::npos) {
        return directory + name;
    }
    return directory + separatorOf(directory) + name;
}

}  // namespace talmo
