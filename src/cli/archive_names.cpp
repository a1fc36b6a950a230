/*
 * Turns the command line's words into archive names drawn one at a time, so that lists and trees
 * are read only as far as the caller has asked. At most one list and one tree are open at once.
 * next drains the tree first, then the list, and only then takes a new word, because a list line
 * may itself have opened the tree, and the list's next line must wait until that tree is used up.
 */
#include "cli/archive_names.h"

#include <utility>

#include "cli/text_lines.h"
#include "path/url_name.h"
#include "platform/platform.h"

namespace talmo {

void ArchiveNames::TreeSteps::file(const std::string& path) {
    found.push_back({ArchiveName::Kind::belowDirectory, path, {}});
}

void ArchiveNames::TreeSteps::unreadable(const std::string& path, const std::string& reason) {
    found.push_back({ArchiveName::Kind::unreadableInTree, path, reason});
}

ArchiveNames::~ArchiveNames() {
    if (list != nullptr) {
        std::fclose(list);
    }
}

bool ArchiveNames::next(ArchiveName& item) {
    while (true) {
        // A tree or list that gives no more is closed by then.
        if (tree != nullptr && nextInTree(item)) {
            return true;
        }
        if (list != nullptr && nextListLine(item)) {
            return true;
        }
        if (word == end) {
            return false;
        }
        const char* text = *word++;
        if (text[0] != '@') {
            if (named(text, item)) {
                return true;
            }
            continue;
        }
        listName = text + 1;
        list = openTextFile(listName);
        if (list == nullptr) {
            // list stays null here, so the next call passes on to the following word.
            item = {ArchiveName::Kind::unreadableList, listName, {}};
            return true;
        }
    }
}

bool ArchiveNames::named(std::string name, ArchiveName& item) {
    // A URL is never a directory of the local file system, whatever lies there under its text.
    if (isRemoteArchiveName(name)) {
        item = {ArchiveName::Kind::remote, std::move(name), {}};
        return true;
    }
    if (trees && isDirectory(name)) {
        tree = std::make_unique<DirectoryTreeWalk>(std::move(name));
        return nextInTree(item);
    }
    item = {ArchiveName::Kind::named, std::move(name), {}};
    return true;
}

// Walks on only while the queue is empty, since one step may leave several finds or none.
bool ArchiveNames::nextInTree(ArchiveName& item) {
    while (treeSteps.found.empty()) {
        if (!tree->step(treeSteps)) {
            tree.reset();
            return false;
        }
    }
    item = std::move(treeSteps.found.front());
    treeSteps.found.pop_front();
    return true;
}

bool ArchiveNames::nextListLine(ArchiveName& item) {
    std::string line;
    while (readCleanLine(list, line)) {
        if (!line.empty() && named(std::move(line), item)) {
            return true;
        }
        // An empty line, or a directory with nothing below it: the list goes on.
    }
    // Asked before fclose, after which the stream may not be touched; the null then keeps the
    // destructor from closing it twice.
    const bool unreadable = std::ferror(list) != 0;
    std::fclose(list);
    list = nullptr;
    if (unreadable) {
        item = {ArchiveName::Kind::unreadableList, listName, {}};
    }
    return unreadable;
}

// No word gives false and two give true unread; a lone list counts as several even if it holds one
// line.
bool namesSeveralArchives(char* const* first, char* const* last, bool directoryTrees) {
    if (last - first != 1) {
        return last - first > 1;
    }
    return (*first)[0] == '@' ||
           (directoryTrees && !isRemoteArchiveName(*first) && isDirectory(*first));
}

}  // namespace talmo
