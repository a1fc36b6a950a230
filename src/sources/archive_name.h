// One step of a run: an archive to search, or what could not be read, as the run's names give it.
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

}  // namespace talmo
