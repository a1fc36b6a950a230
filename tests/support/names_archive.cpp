/*
 * Writes one archive of awkward names for each test and runs talmo on it in the archive's own
 * directory. The run helpers differ only in the options they prepare; they meet in runIn, which
 * adds the archive, the directory and the PATH. expectListings goes through run, so its cases see
 * the same surroundings.
 */
#include "support/names_archive.h"

#include "support/zip_builder.h"

namespace talmo::testing {

NamesArchiveTest::NamesArchiveTest() {
    ZipBuilder builder;
    for (const char* name : {"README.md", "docs/Readme.txt", "src/readme.c", "src/Main.java",
                             "img/PHOTO.JPG", "img/photo.jpg", "_build/x.txt", "list,of,names.txt",
                             "caf\x82.txt", "caf\xC3\xA9.txt", "two\nlines.txt"}) {
        // Data, time and date are the same for each member, so only the names can tell the members
        // apart in a listing.
        builder.add({.name = name,
                     .data = "hello",
                     .modTime = dosTime(12, 34, 56),
                     .modDate = dosDate(2024, 5, 17)});
    }
    dir.write("names.zip", builder.withCentralDirectory());
}

RunResult NamesArchiveTest::run(std::vector<std::string> args, const std::string& input,
                                bool withArchive) const {
    RunOptions options;
    options.input = input;
    return runIn(std::move(args), options, withArchive);
}

RunResult NamesArchiveTest::runWithTalmo(const std::string& letters,
                                         std::vector<std::string> args) const {
    RunOptions options;
    options.environment["TALMO"] = letters;
    return runIn(std::move(args), options, true);
}

void NamesArchiveTest::expectListings(const std::vector<ListedCase>& cases) const {
    for (const ListedCase& c : cases) {
        // Adds the words of the case to a failure message, as the expectations below are shared by
        // the whole list.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, c.out.empty() ? 1 : 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

RunResult NamesArchiveTest::runIn(std::vector<std::string> args, RunOptions options,
                                  bool withArchive) const {
    if (withArchive) {
        // The archive goes last, after the options and the expression in args.
        args.push_back("names.zip");
    }
    // Set here, over whatever the caller put in these two places; input and TALMO pass through
    // unchanged.
    options.directory = dir.path();
    options.environment["PATH"] = unpacker.directory();
    return runTalmo(args, options);
}

}  // namespace talmo::testing
