/*
 * Checks how command line words turn into a sequence of archive names. stepsOf hands the words to
 * ArchiveNames, drains it through next and turns each item into a string whose mark tells its
 * kind, so a test compares a whole walk, order included, as one vector. Lists and trees are first
 * written to a temporary directory, because the walk reads the real file system. Whether the words
 * may name more than one archive is asked of namesSeveralArchives, over the same kind of pointer
 * range.
 */
#include "cli/archive_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::TempDir;

// Every step that the words give: a URL marked "~", a file below a directory "+", an unreadable
// list
// "!", what a tree walk could not read "?" with its reason.
std::vector<std::string> stepsOf(std::vector<std::string> words, bool trees = false) {
    // The pointers lead into the strings of words, which this function owns as a by-value
    // parameter, so they hold while names is in use. The loop must go by reference: a pointer into
    // a loop copy would dangle after its turn.
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    ArchiveNames names(pointers.data(), pointers.data() + pointers.size(), trees);
    std::vector<std::string> steps;
    for (ArchiveName item; names.next(item);) {
        switch (item.kind) {
            case ArchiveName::Kind::named:
                steps.push_back(item.name);
                break;
            case ArchiveName::Kind::remote:
                steps.push_back("~" + item.name);
                break;
            case ArchiveName::Kind::belowDirectory:
                steps.push_back("+" + item.name);
                break;
            case ArchiveName::Kind::unreadableList:
                steps.push_back("!" + item.name);
                break;
            case ArchiveName::Kind::unreadableInTree:
                steps.push_back("?" + item.name + ": " + item.reason);
                break;
        }
    }
    return steps;
}

TEST(ArchiveNamesTest, WordsAndListLinesComeInTheirOrder) {
    const TempDir dir;
    // The blank line and the line that starts with a tab give no step, "x.zip" loses its carriage
    // return, and "#w" counts without a newline at its end. "@z" comes out as a plain name: a list
    // does not open another list.
    const std::string first = dir.write(
        "first.list", "x.zip\r\n\n\tafter a tab\ny\n" + std::string(300, 'l') + "\n@z\n#w");
    const std::string empty = dir.write("empty.list", "");
    // A list named twice gives its five names twice, and the empty list adds no step.
    EXPECT_EQ(stepsOf({"a.zip", "@" + first, "b", "@" + empty, "@" + first}),
              (std::vector<std::string>{"a.zip", "x.zip", "y", std::string(300, 'l'), "@z", "#w",
                                        "b", "x.zip", "y", std::string(300, 'l'), "@z", "#w"}));
    EXPECT_EQ(stepsOf({}), std::vector<std::string>{});
}

TEST(ArchiveNamesTest, AListThatCannotBeReadIsAStepInItsPlace) {
    const TempDir dir;
    const std::string missing = dir.file("missing.list");
    std::filesystem::create_directories(dir.file("folder"));
    const std::string folder = dir.file("folder");
    // The walk goes on after a list it cannot read, so "b" and "c" still come. A directory given
    // as a list counts as unreadable.
    EXPECT_EQ(stepsOf({"a", "@" + missing, "b", "@" + folder, "c"}),
              (std::vector<std::string>{"a", "!" + missing, "b", "!" + folder, "c"}));
}

// With -r a directory, named by a word or a list line, stands for the files below it, in the
// tree walk's order and in its place; without -r it is a name like any other.
TEST(ArchiveNamesTest, WithTreesADirectoryGivesTheFilesBelowItInItsPlace) {
    const TempDir dir;
    const std::string tree = dir.file("tree");
    // The files are created in another order than the expected one, so creation order does not
    // pass for the walk's order. a.jar is expected before a/x.jar, although the directory name a
    // alone sorts before a.jar.
    dir.write("tree/b.zip", "");
    dir.write("tree/a/x.jar", "");
    dir.write("tree/a.jar", "");
    std::filesystem::create_directories(dir.file("tree/empty"));
    std::filesystem::create_directories(dir.file("nothing"));
    const std::string nothing = dir.file("nothing");
    const std::string list = dir.write("trees.list", tree + "\nafter\n" + nothing + "\nlast\n");
    // The walk joins names with the separator that the root holds.
    const std::string below = "+" + tree + testing::nativeSeparators("/");
    const std::vector<std::string> files = {
        below + "a.jar", below + testing::nativeSeparators("a/x.jar"), below + "b.zip"};
    std::vector<std::string> expected = {"first"};
    expected.insert(expected.end(), files.begin(), files.end());
    expected.insert(expected.end(), {"middle"});
    expected.insert(expected.end(), files.begin(), files.end());
    expected.insert(expected.end(), {"after", "last", "end"});
    EXPECT_EQ(stepsOf({"first", tree, "middle", "@" + list, nothing, "end"}, true), expected);
    // The same directory without trees is one plain step, with no mark and no look inside.
    EXPECT_EQ(stepsOf({tree}, false), std::vector<std::string>{tree});
}

TEST(ArchiveNamesTest, SeveralArchivesAreNamedByTwoWordsAListOrATree) {
    const TempDir dir;
    std::filesystem::create_directories(dir.file("tree"));
    struct Case {
        std::vector<std::string> words;
        bool trees;
        bool several;
    };
    // "@list" counts as several although the test writes no such list, while in "a.zip@x" the @ is
    // not the first character and the word is one name. A directory counts as several only with
    // trees on.
    const Case cases[] = {
        {{}, false, false},
        {{"a.zip"}, false, false},
        {{"@list"}, false, true},
        {{"a", "b"}, false, true},
        {{"a.zip@x"}, false, false},
        {{"#a"}, false, false},
        {{dir.file("tree")}, true, true},
        {{dir.file("tree")}, false, false},
        {{"a.zip"}, true, false},
    };
    // Each row is copied because the rows are const and the function under test takes pointers to
    // writable characters.
    for (Case c : cases) {
        SCOPED_TRACE((c.words.empty() ? "none" : c.words[0]) + (c.trees ? " -r" : ""));
        std::vector<char*> pointers;
        for (std::string& word : c.words) {
            pointers.push_back(word.data());
        }
        EXPECT_EQ(namesSeveralArchives(pointers.data(), pointers.data() + pointers.size(), c.trees),
                  c.several);
    }
}

TEST(ArchiveNamesTest, UrlsAreRemoteInWordsAndListsAndNeverTrees) {
    const TempDir dir;
    // "https:/not" has a single slash after the colon, so it stays a plain name.
    const std::string list =
        dir.write("urls.list", "https://h/a.jar\nlocal.zip\nhttp://h/b?x=1\nhttps:/not\n");
    const auto steps = stepsOf({"http://h/c.zip", "@" + list}, true);
    EXPECT_EQ(steps, (std::vector<std::string>{"~http://h/c.zip", "~https://h/a.jar", "local.zip",
                                               "~http://h/b?x=1", "https:/not"}));
}

}  // namespace
}  // namespace talmo
