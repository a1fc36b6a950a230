// The walk of a directory tree named as an archive word (option -r): every regular file below
// it, for the search to try as an archive.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talmo {

// Receives what the walk of a directory tree finds, in the order it finds it.
class DirectoryTreeSink {
  public:
    virtual ~DirectoryTreeSink() = default;
    // A regular file below the root, named by the root joined with the names down to it.
    virtual void file(const std::string& path) = 0;
    // A directory that could not be read (or an entry of one whose kind could not be
    // learnt), with the system's reason ("Permission denied"); the walk goes on past it.
    virtual void unreadable(const std::string& path, const std::string& reason) = 0;
};

// 1 when name names a directory, through a symbolic link too; else 0.
int isDirectory(const std::string& name);

// The walk that hands every regular file below root to the sink, depth first, a step at a time,
// for a caller that takes the files as it needs them. The entries of each directory come in
// byte order of their names, a directory's name read with "/" behind it, so the files come in
// byte order of their "/"-joined paths ("a.jar" before "a/x.jar", "B" before "a"). Root is
// followed when it is a symbolic link; links below it are passed over, as are FIFOs, devices
// and sockets, which are never opened. Names are joined with "/" on POSIX; on Windows with the
// last separator that root holds ("\" or "/"), else "\". One directory is open at a time, and
// one listed directory is held per level of the tree.
class DirectoryTreeWalk {
  public:
    explicit DirectoryTreeWalk(std::string root) : rootPath(std::move(root)) {}

    // Walks on until the sink was handed something (a file, or what could not be read); false
    // once the walk is over.
    bool step(DirectoryTreeSink& sink);

  private:
    // One directory of the path down to where the walk stands: its entries in byte order
    // and the next one to take.
    struct Level {
        std::string directory;
        std::vector<std::string> entries;
        std::size_t next = 0;
    };
    // Lists the directory and stands at its first entry.
    void enter(const std::string& directory, int followLink, DirectoryTreeSink& sink);

    std::string rootPath;
    bool started = false;
    std::vector<Level> levels;
};

// What the walk asks of the system, one file per system:

// Appends the regular files and directories directly in directory to entries ("." and ".."
// and every other kind left out), each directory's name with "/" behind it; what cannot be
// read goes to the sink. directory is followed when it is a symbolic link only with
// followLink 1.
void listDirectory(const std::string& directory, int followLink, DirectoryTreeSink& sink,
                   std::vector<std::string>& entries);

// The name in directory: both joined with the system's separator, none added behind one
// that ends directory already.
std::string joinedPath(const std::string& directory, const std::string& name);

}  // namespace talmo
