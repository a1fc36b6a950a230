// The system calls behind platform.h, one set for each system (platform_posix.cpp and
// platform_win32.cpp); only platform.cpp calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talmo::system {

// Separates the entries of the PATH variable.
extern const char PATH_LIST_SEPARATOR;

// The file that the PATH entry directory would hold a program of that name in; empty when the
// entry is passed over.
std::string programCandidate(std::string_view directory, const std::string& name);
// Whether path names a program file that may be started.
bool isProgramFile(const std::string& path);

// What kind of file an open descriptor reads.
enum class FileKind { regular, directory, other };

// What a path names, its last part not followed.
enum class PathEntry { none, link, other };
// none when nothing is at path or it cannot be looked at; link for a symbolic link (on
// Windows, any reparse point); other for anything else.
PathEntry pathEntryAt(const std::string& path);

// A descriptor of the named file open for reading, without waiting for a writer or a device;
// a negative number with errno set when it cannot be opened.
int openForReading(const std::string& name);
// What kind of file the descriptor reads, and its length in bytes when it is a regular file.
FileKind fileKindOf(int descriptor, std::uint64_t& length);
// The text-file open mode that keeps the file from programs this one starts.
extern const char* const TEXT_READ_MODE;
void closeDescriptor(int descriptor);
// Reads up to size bytes at offset (at most INT64_MAX); the count read, 0 at the end of the
// file, negative on an error.
long long readPiece(int descriptor, unsigned char* into, std::size_t size, std::uint64_t offset);
// Whether a read of the byte at offset would be served from memory, without waiting for the
// storage; false when the system cannot tell.
bool isInMemory(int descriptor, std::uint64_t offset);
// Asks the system to start reading size bytes at offset into memory, and returns at once.
void startReading(int descriptor, std::uint64_t offset, std::size_t size);

}  // namespace talmo::system
