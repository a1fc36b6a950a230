#include "cli/archive_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::TempDir;

// Every step that the words give, an unreadable list shown as "!" and its name.
std::vector<std::string> stepsOf(std::vector<std::string> words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    ArchiveNames names(pointers.data(), pointers.data() + pointers.size());
    std::vector<std::string> steps;
    for (ArchiveName item; names.next(item);) {
        steps.push_back((item.unreadableList ? "!" : "") + item.name);
    }
    return steps;
}

TEST(ArchiveNamesTest, WordsAndListLinesComeInTheirOrder) {
    const TempDir dir;
    const std::string first = dir.write(
        "first.list", "x.zip\r\n\n\tafter a tab\ny\n" + std::string(300, 'l') + "\n@z\n#w");
    const std::string empty = dir.write("empty.list", "");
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
    EXPECT_EQ(stepsOf({"a", "@" + missing, "b", "@" + folder, "c"}),
              (std::vector<std::string>{"a", "!" + missing, "b", "!" + folder, "c"}));
}

TEST(ArchiveNamesTest, SeveralArchivesAreNamedByTwoWordsOrAList) {
    struct Case {
        std::vector<std::string> words;
        bool several;
    };
    const Case cases[] = {
        {{}, false},        {{"a.zip"}, false},   {{"@list"}, true},
        {{"a", "b"}, true}, {{"a.zip@x"}, false}, {{"#a"}, false},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.words.empty() ? "none" : c.words[0]);
        std::vector<char*> pointers;
        for (std::string& word : c.words) {
            pointers.push_back(word.data());
        }
        EXPECT_EQ(namesSeveralArchives(pointers.data(), pointers.data() + pointers.size()),
                  c.several);
    }
}

}  // namespace
}  // namespace talmo
