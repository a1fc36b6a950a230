// The one interface to the operating system: drive and directory queries, files,
// the environment and running another program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talmo {

// The two queries the canonicalizer asks of the system, held as function pointers so
// that tests can put a drive table of their own in place.
struct PlatformQueries {
    // The current drive, counted from 0 (0 = A).
    int (*currentDrive)();
    // The current directory of a drive counted from 1 (1 = A), written to out enclosed in
    // backslashes ("\TOOLS\ZIP\", "\\" for the root). 0 on success, else an error code,
    // and out is left alone.
    int (*currentDirectory)(int drive, std::string& out);
};

extern PlatformQueries platformQueries;

// The system's own answers. On POSIX the only drive is C, whose current directory is the
// working directory with "/" written as "\"; on Windows each drive has its own.
int systemCurrentDrive();
int systemCurrentDirectory(int drive, std::string& out);

// The archive name in the form the canonicalizer reads, whose only separator is "\".
std::string backslashSeparated(const std::string& name);

// 1 when a program would read the word as an option ("-x", and "/x" on Windows), else 0.
int startsLikeAnOption(const std::string& word);

// The value of an environment variable, looked up by its exact name, or null.
const char* environmentValue(const char* name);

// 1 when the stream writes to a terminal, else 0.
int isTerminal(std::FILE* stream);

// Stands for "the program could not be started" where runProgram gives an exit status.
inline constexpr int PROGRAM_NOT_STARTED = -1;

// Where a program that runProgram starts writes its standard output.
enum class ProgramOutput {
    inherited,      // where this one's standard output goes
    standardError,  // where this one's standard error goes, so that standard output stays ours
};

// Runs the program at path with the argument words (the first is the program's own name),
// the environment and the standard input and error passed on unchanged, and waits for its
// end. Its exit status (128 plus the signal's number when a signal ended it), or
// PROGRAM_NOT_STARTED.
int runProgram(const std::string& path, const std::vector<std::string>& words,
               ProgramOutput output = ProgramOutput::inherited);

// The first directory of pathText (the PATH variable's value: entries split at ":" on
// POSIX, at ";" on Windows) that holds a program file of that name, joined with it; empty
// when none does.
std::string findProgramOnPath(const std::string& name, const char* pathText);

// Whether what is written below destination through the directories that parts name, each
// inside the one before, would pass through a symbolic link (on Windows, any reparse point: a
// symbolic link, a junction, a mount point); none is followed. The look ends at the first part
// that is not there or cannot be looked at, since nothing can be written through it. The
// destination itself (the working directory when empty) is the user's choice and is not
// looked at.
bool passesThroughLink(const std::string& destination, const std::vector<std::string_view>& parts);

// Why a file could not be opened for reading.
enum class OpenProblem {
    none,        // it is open
    missing,     // there is no such file
    notRegular,  // a directory, FIFO, socket or device: only regular files are read
    other,       // the system's reason is in error
};

// How opening a file went.
struct OpenOutcome {
    OpenProblem problem = OpenProblem::none;
    int error = 0;  // the errno value, for missing and other

    bool opened() const { return problem == OpenProblem::none; }
};

// What a user is told when a file could not be opened: the system's reason ("No such file or
// directory", "Is a directory"), or "not a regular file".
std::string openProblemText(const OpenOutcome& outcome);

// Opens a text file (a list or expression file) for reading; it is not inherited by programs
// that this one starts. Null when it cannot be opened.
std::FILE* openTextFile(const std::string& name);
// Reads the next line of file whole, without its line end, NUL bytes included; false at the
// end of the file or on an error (ferror tells which).
bool readTextLine(std::FILE* file, std::string& line);

// Starts reading the first size bytes of the named file into memory unless they are there
// already, and returns at once; whether they were not, as on cold or slow storage. Nothing
// waits on a FIFO or device; a name that cannot be opened gives false.
bool readAheadUnlessInMemory(const std::string& name, std::size_t size);

// Loads the shared library of that file name (as the system's loader finds it), once per
// process however often it is asked; null when it cannot be loaded.
void* loadSharedLibrary(const char* name);
// The address of the named function or object in a library that loadSharedLibrary gave, or
// null.
void* sharedLibrarySymbol(void* library, const char* name);

// A file opened for reading by position; nothing is shared between two of them.
class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens a regular file for reading, never waiting on a FIFO or device, and not inherited
    // by programs that this one starts.
    OpenOutcome open(const std::string& name);
    void close();
    // Reads up to size bytes at offset; the count read, 0 at the end of the file and on
    // every error (a directory, a device that fails).
    std::size_t readAt(std::uint64_t offset, void* into, std::size_t size);
    // Starts the reading of the size bytes at each offset into memory, so that later reads of
    // them need not wait for slow storage one at a time; nothing when the bytes at the first
    // offset are in memory already, as in a file that was read before. A hint: where the
    // system offers no such means, nothing happens.
    void prefetch(std::span<const std::uint64_t> offsets, std::size_t size);
    // The file's length in bytes when it was opened; 0 when no file is open.
    std::uint64_t size() const { return length; }

  private:
    int descriptor = -1;
    std::uint64_t length = 0;
};

}  // namespace talmo
