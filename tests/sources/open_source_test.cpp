/*
 * Checks which file an archive name leads to. The first test compares only the names that
 * nameTriedFirst works out and touches no files; the other two call openSource on a temporary
 * directory and check the source, name and problem it hands back. The files written there differ
 * in content, so the bytes read show which one was opened.
 */
#include "sources/open_source.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::TempDir;

TEST(OpenSourceTest, TheNameTriedFirst) {
    struct Case {
        ArchiveName item;
        std::string opened;
    };
    // Only a named item can gain ".zip": "docs" becomes "docs.zip", but "a.jar" and "./docs" stay
    // as given, and so does "tree/README" from below a directory. Both unreadable kinds give an
    // empty name.
    const Case cases[] = {
        {{ArchiveName::Kind::named, "a.jar", {}}, "a.jar"},
        {{ArchiveName::Kind::named, "docs", {}}, "docs.zip"},
        {{ArchiveName::Kind::named, "./docs", {}}, "./docs"},
        {{ArchiveName::Kind::belowDirectory, "tree/README", {}}, "tree/README"},
        {{ArchiveName::Kind::unreadableList, "names.list", {}}, ""},
        {{ArchiveName::Kind::unreadableInTree, "tree/locked", "Permission denied"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.name);
        EXPECT_EQ(nameTriedFirst(c.item), c.opened);
    }
}

// The bytes a source gives from its start.
std::string firstBytes(ByteSource& source, std::size_t count) {
    const ByteWindow window = source.windowAt(0, count);
    // A window longer than count is cut to count; a shorter one gives a shorter string, so the
    // caller's comparison fails.
    return std::string(reinterpret_cast<const char*>(window.bytes), window.length).substr(0, count);
}

TEST(OpenSourceTest, ANamedArchiveIsItsZipFileFirstAndItselfElse) {
    TempDir dir;
    dir.write("both.zip", "zip file");
    dir.write("both", "bare file");
    dir.write("bare", "only bare");
    OpenedSource both = openSource({ArchiveName::Kind::named, dir.file("both"), {}});
    ASSERT_NE(both.source, nullptr);
    EXPECT_EQ(both.name, dir.file("both.zip"));
    // "zip file" has 8 bytes and "bare file" 9, so the size alone tells the two apart.
    EXPECT_EQ(both.source->size(), 8u);
    EXPECT_EQ(firstBytes(*both.source, 8), "zip file");
    OpenedSource bare = openSource({ArchiveName::Kind::named, dir.file("bare"), {}});
    ASSERT_NE(bare.source, nullptr);
    EXPECT_EQ(bare.name, dir.file("bare"));
    EXPECT_EQ(firstBytes(*bare.source, 9), "only bare");
    // Below a directory a file is opened as it is, never as its ".zip" file.
    OpenedSource found = openSource({ArchiveName::Kind::belowDirectory, dir.file("both"), {}});
    ASSERT_NE(found.source, nullptr);
    EXPECT_EQ(firstBytes(*found.source, 9), "bare file");
}

TEST(OpenSourceTest, WhatCouldNotBeOpenedNamesTheNamesTried) {
    TempDir dir;
    const OpenedSource missing = openSource({ArchiveName::Kind::named, dir.file("none"), {}});
    EXPECT_EQ(missing.source, nullptr);
    // Both names appear in the order they were tried, joined by " or ".
    EXPECT_EQ(missing.name, dir.file("none.zip") + " or " + dir.file("none"));
    EXPECT_EQ(missing.problem, "No such file or directory");
    const OpenedSource withExtension =
        openSource({ArchiveName::Kind::named, dir.file("none.jar"), {}});
    EXPECT_EQ(withExtension.source, nullptr);
    // "none.jar" already has an extension, so it is the one name tried and no " or " follows.
    EXPECT_EQ(withExtension.name, dir.file("none.jar"));
}

}  // namespace
}  // namespace talmo
