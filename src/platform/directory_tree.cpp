#include "platform/directory_tree.h"

#include <algorithm>

namespace talmo {

namespace {

// Lists the directory and closes it before going into its subdirectories, so that a deep tree
// holds no descriptors open. The recursion is as deep as the tree, which the system's limit
// on the length of a path bounds.
void walkBelow(const std::string& directory, int followLink, DirectoryTreeSink& sink) {
    std::vector<std::string> entries;
    listDirectory(directory, followLink, sink, entries);
    // Byte order: std::string compares its characters as unsigned bytes.
    std::sort(entries.begin(), entries.end());
    for (std::string& entry : entries) {
        if (entry.back() == '/') {
            entry.pop_back();
            walkBelow(joinedPath(directory, entry), 0, sink);
        } else {
            sink.file(joinedPath(directory, entry));
        }
    }
}

}  // namespace

void walkDirectoryTree(const std::string& root, DirectoryTreeSink& sink) {
    walkBelow(root, 1, sink);
}

}  // namespace talmo
