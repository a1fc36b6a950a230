// One step of a run: an archive to search, or what could not be read, as the run's names give
// it; and what gives the steps in order.
#pragma once

#include <string>

namespace talmo {

struct ArchiveName {
    enum class Kind {
        named,             // a word or a list line: NAME.zip is tried before NAME
        remote,            // a word or a list line that is an http:// or https:// URL
        belowDirectory,    // a regular file below a directory, opened as it is
        unreadableList,    // a list file that could not be opened or read
        unreadableInTree,  // a directory below which the walk could not read; reason says why
    };
    Kind kind = Kind::named;
    std::string name;
    std::string reason;
};

// Gives the steps of a run one after another, in their order.
class ArchiveNameSource {
  public:
    virtual ~ArchiveNameSource() = default;
    // Fills item with the next step; false when there is none.
    virtual bool next(ArchiveName& item) = 0;
};

}  // namespace talmo
