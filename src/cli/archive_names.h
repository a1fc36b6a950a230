// The archives of a run in the order they are searched: each archive word of the command line,
// and in the place of an "@" word the lines of its list file. Every way of naming archives
// goes through here, so that threads take the names one after another in this order.
#pragma once

#include <cstdio>
#include <string>

namespace talmo {

// One step of the run: an archive to search, or a list file that could not be read.
struct ArchiveName {
    std::string name;             // as the word or the list line gives it
    bool unreadableList = false;  // name is a list file that could not be opened or read
};

class ArchiveNames {
  public:
    // The archive words from first up to last.
    ArchiveNames(char* const* first, char* const* last) : word(first), end(last) {}
    ArchiveNames(const ArchiveNames&) = delete;
    ArchiveNames& operator=(const ArchiveNames&) = delete;
    ~ArchiveNames();

    // Fills item with the next step; false when there is none. A line that cleaning leaves
    // empty names no archive; a list file's lines come before the news that it could not be
    // read to its end.
    bool next(ArchiveName& item);

  private:
    // The next archive of the open list file, or its failure; false at its sound end.
    bool nextListLine(ArchiveName& item);

    char* const* word;
    char* const* end;
    std::FILE* list = nullptr;
    std::string listName;
};

// Whether the archive words from first up to last can name more than one archive: more than
// one word, or a list file.
bool namesSeveralArchives(char* const* first, char* const* last);

}  // namespace talmo
