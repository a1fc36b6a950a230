#include "platform/directory_tree.h"

#include <algorithm>

namespace talmo {

namespace {

// Counts what the walk hands on, so that a step knows when it has handed something.
class CountingSink final : public DirectoryTreeSink {
  public:
    explicit CountingSink(DirectoryTreeSink& sink) : inner(sink) {}

    void file(const std::string& path) override {
        ++handed;
        inner.file(path);
    }
    void unreadable(const std::string& path, const std::string& reason) override {
        ++handed;
        inner.unreadable(path, reason);
    }

    int handed = 0;

  private:
    DirectoryTreeSink& inner;
};

}  // namespace

// A directory is listed and closed before the walk goes into its subdirectories, so that a
// deep tree holds no descriptors open.
void DirectoryTreeWalk::enter(const std::string& directory, int followLink,
                              DirectoryTreeSink& sink) {
    Level level{directory, {}, 0};
    listDirectory(directory, followLink, sink, level.entries);
    // Byte order: std::string compares its characters as unsigned bytes.
    std::sort(level.entries.begin(), level.entries.end());
    levels.push_back(std::move(level));
}

bool DirectoryTreeWalk::step(DirectoryTreeSink& sink) {
    CountingSink counted(sink);
    if (!started) {
        started = true;
        enter(rootPath, 1, counted);
    }
    while (counted.handed == 0) {
        if (levels.empty()) {
            return false;
        }
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        std::string& entry = level.entries[level.next++];
        if (entry.back() == '/') {
            entry.pop_back();
            enter(joinedPath(level.directory, entry), 0, counted);
        } else {
            counted.file(joinedPath(level.directory, entry));
        }
    }
    return true;
}

}  // namespace talmo
