// The archives of a run in the order they are searched: each archive word of the command line,
// in the place of an "@" word the lines of its list file, and with -r in the place of a
// directory the files below it. Every way of naming archives goes through here, so that
// threads take the names one after another in this order.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "platform/directory_tree.h"
#include "sources/archive_name.h"

namespace talmo {

class ArchiveNames final : public ArchiveNameSource {
  public:
    // The archive words from first up to last; directoryTrees: a name that names a directory
    // stands for the regular files below it.
    ArchiveNames(char* const* first, char* const* last, bool directoryTrees)
        : word(first), end(last), trees(directoryTrees) {}
    ArchiveNames(const ArchiveNames&) = delete;
    ArchiveNames& operator=(const ArchiveNames&) = delete;
    ~ArchiveNames();

    // Fills item with the next step; false when there is none. A line that cleaning leaves
    // empty names no archive; a list file's lines come before the news that it could not be
    // read to its end.
    bool next(ArchiveName& item) override;

  private:
    // Takes what the walk of a directory tree finds, for next to hand out in order.
    class TreeSteps final : public DirectoryTreeSink {
      public:
        void file(const std::string& path) override;
        void unreadable(const std::string& path, const std::string& reason) override;

        std::deque<ArchiveName> found;
    };

    // The next step from the open list file, or its failure; false at its sound end.
    bool nextListLine(ArchiveName& item);
    // The next step from the tree being walked; false once it is walked.
    bool nextInTree(ArchiveName& item);
    // A word or list line as a step: the tree below it, when it names a directory with -r.
    bool named(std::string name, ArchiveName& item);

    char* const* word;
    char* const* end;
    bool trees;
    std::FILE* list = nullptr;
    std::string listName;
    std::unique_ptr<DirectoryTreeWalk> tree;
    TreeSteps treeSteps;
};

// Whether the archive words from first up to last can name more than one archive: more than
// one word, a list file, or with directoryTrees a directory.
bool namesSeveralArchives(char* const* first, char* const* last, bool directoryTrees);

}  // namespace talmo
