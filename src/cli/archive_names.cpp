#include "cli/archive_names.h"

#include <utility>

#include "cli/text_lines.h"
#include "platform/platform.h"

namespace talmo {

ArchiveNames::~ArchiveNames() {
    if (list != nullptr) {
        std::fclose(list);
    }
}

bool ArchiveNames::next(ArchiveName& item) {
    while (true) {
        // A list that gives no more is closed by then.
        if (list != nullptr && nextListLine(item)) {
            return true;
        }
        if (word == end) {
            return false;
        }
        const char* text = *word++;
        if (text[0] != '@') {
            item = {text, false};
            return true;
        }
        listName = text + 1;
        list = openTextFile(listName);
        if (list == nullptr) {
            item = {listName, true};
            return true;
        }
    }
}

bool ArchiveNames::nextListLine(ArchiveName& item) {
    std::string line;
    while (readCleanLine(list, line)) {
        if (!line.empty()) {
            item = {std::move(line), false};
            return true;
        }
    }
    const bool unreadable = std::ferror(list) != 0;
    std::fclose(list);
    list = nullptr;
    if (unreadable) {
        item = {listName, true};
    }
    return unreadable;
}

bool namesSeveralArchives(char* const* first, char* const* last) {
    if (last - first > 1) {
        return true;
    }
    return first != last && (*first)[0] == '@';
}

}  // namespace talmo
