// The built binary with -N over archives inside archives that real writers made at test time
// (jar, Info-ZIP zip, Python's zipfile), compared with ugrep's names where both apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::runShell;
using testing::TempDir;

// Three archives, each inside the next, every member deflated and streamed: written to a
// stream that cannot seek back, as a pipe, so every member has a data descriptor.
const char* const threeLevelsScript = R"(import io, sys, zipfile

class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.data += b
        return len(b)

def archive(members):
    out = Unseekable()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            with z.open(name, "w") as f:
                f.write(data)
    return bytes(out.data)

level3 = archive([("deep/Hidden.class", b"\xca\xfe" * 50), ("deep/notes.txt", b"three " * 40)])
level2 = archive([("b.txt", b"two " * 40), ("lib/level3.jar", level3)])
level1 = archive([("a.txt", b"one " * 40), ("nested/level2.zip", level2), ("z.txt", b"last")])
open(sys.argv[1], "wb").write(level1)
)";

// Twelve archives, each stored in the next under the same name, as an archive that holds
// itself would be walked.
const char* const selfNestingScript = R"(import io, sys, zipfile
data = None
for level in range(12):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("mark.txt", "level")
        if data is not None:
            z.writestr("self.zip", data)
    data = out.getvalue()
open(sys.argv[1], "wb").write(data)
)";

// Runs the command line in the fixture's directory; the test fails when it does.
class InnerArchivesTest : public ::testing::Test {
  protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests need not check
    // for a shell themselves. The trees a, b and w are only raw material here; each test packs the
    // ones it needs with make, and w gains its WEB-INF/lib there.
    void SetUp() override {
        if (testing::posixShell() == nullptr) {
            GTEST_SKIP() << "the writers run under a POSIX shell";
        }
        dir.write("three.py", threeLevelsScript);
        dir.write("self.py", selfNestingScript);
        dir.write("a/org/x/Y.class", "class Y");
        dir.write("a/readme.txt", "about a");
        dir.write("b/Q.class", "class Q");
        dir.write("w/index.html", "<html/>");
    }

    // The assertion leaves only this function when it fails: the test is marked failed, but its
    // body goes on after the call. What a command leaves in the directory stays for the rest of
    // the test, so later runs can name a.jar as well as the archive that holds it.
    void make(const std::string& command) {
        const RunResult made = runShell(command, dir.path());
        ASSERT_EQ(made.status, 0) << command << "\n" << made.err;
    }

    // Skips the test when a writer it needs is missing.
    bool lacks(const std::string& program) { return testing::programOnTestPath(program).empty(); }

    // Running inside the directory lets the tests name archives by their bare file names, which
    // then appear unchanged in the expected output and messages.
    RunResult talmo(const std::vector<std::string>& args) {
        RunOptions options;
        options.directory = dir.path();
        return testing::runTalmo(args, options);
    }

    TempDir dir;
};

// Sorting makes the comparison independent of the order in which a writer walked its directories.
// Duplicates are kept, so a member listed twice still fails a test.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(InnerArchivesTest, WarOfJarsMadeByJar) {
    if (lacks("jar")) {
        GTEST_SKIP() << "jar is not installed; install a JDK to run this test";
    }
    make(
        "jar cf a.jar -C a . && jar cf b.jar -C b . && mkdir -p w/WEB-INF/lib && "
        "cp a.jar b.jar w/WEB-INF/lib && jar cf app.war -C w .");
    const RunResult classes = talmo({"-N", "-f", "class$", "app.war"});
    EXPECT_EQ(classes.status, 0);
    // The jars' own paths come first and "!/" opens each inner path. The war has no class file
    // outside its jars, which is why the same expression without -N finds nothing below.
    EXPECT_EQ(sortedLines(classes.out),
              (std::vector<std::string>{"WEB-INF/lib/a.jar!/org/x/Y.class",
                                        "WEB-INF/lib/b.jar!/Q.class"}));
    EXPECT_EQ(classes.err, "");
    EXPECT_EQ(talmo({"-f", "class$", "app.war"}).out, "");
    // The ^ is held against the member's path within its own archive, not against the joined path
    // that is printed: org/ begins the path inside a.jar, although the line shows
    // WEB-INF/lib/a.jar!/ in front of it.
    EXPECT_EQ(talmo({"-N", "-n", "^org/.*class$", "app.war"}).out,
              "app     .war:WEB-INF/lib/a.jar!/org/x/Y.class\n");
    const RunResult full = talmo({"-N", "^org/.*class", "app.war"});
    // Only the first 43 characters are fixed: 10 for "app.war:", the line end and the tab, then 32
    // for the joined path and one space. Behind them come fields such as the time, which changes
    // with each run of the test.
    EXPECT_EQ(full.out.substr(0, 43), "app.war:\n\tWEB-INF/lib/a.jar!/org/x/Y.class ");
    // A match inside an inner jar counts for the outer file, so app.war is named once although its
    // two jars each hold a match.
    EXPECT_EQ(talmo({"-N", "-z", "class$", "app.war", "a.jar", "b.jar"}).out,
              "app.war\na.jar\nb.jar\n");
}

TEST_F(InnerArchivesTest, StoredJarsOfAnApplicationJarMadeByZip) {
    if (lacks("zip")) {
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    }
    // The inner jars are packed with zip's default method, and -0 then stores them unchanged in
    // app.jar, so here an inner archive is read from stored bytes rather than inflated ones.
    // Main.class lies in the outer archive and must be listed without a prefix.
    make(
        "(cd a && zip -qr ../a.jar .) && (cd b && zip -qr ../b.jar .) && mkdir -p app/lib && "
        "cp a.jar b.jar app/lib && echo Main > app/Main.class && (cd app && zip -q0r ../app.jar "
        ".)");
    const RunResult result = talmo({"-N", "-f", "class$", "app.jar"});
    EXPECT_EQ(
        sortedLines(result.out),
        (std::vector<std::string>{"Main.class", "lib/a.jar!/org/x/Y.class", "lib/b.jar!/Q.class"}));
    EXPECT_EQ(result.err, "");
}

TEST_F(InnerArchivesTest, ThreeLevelsOfStreamedMembersMadeByPython) {
    make("python3 three.py three.zip");
    const RunResult result = talmo({"-N", "-f", "$", "three.zip"});
    // The expression $ matches any name, so this shows the walk itself: an inner archive's line
    // comes first, then its members, then the rest of the archive around it. The closing z.txt
    // proves that the walk takes up the outer archive again after two levels of inner ones.
    EXPECT_EQ(result.out,
              "a.txt\n"
              "nested/level2.zip\n"
              "nested/level2.zip!/b.txt\n"
              "nested/level2.zip!/lib/level3.jar\n"
              "nested/level2.zip!/lib/level3.jar!/deep/Hidden.class\n"
              "nested/level2.zip!/lib/level3.jar!/deep/notes.txt\n"
              "z.txt\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(talmo({"-N", "-f", "^deep/", "three.zip"}).out,
              "nested/level2.zip!/lib/level3.jar!/deep/Hidden.class\n"
              "nested/level2.zip!/lib/level3.jar!/deep/notes.txt\n");
    EXPECT_EQ(talmo({"-N", "-z", "Hidden", "three.zip"}).out, "three.zip\n");
}

TEST_F(InnerArchivesTest, AnArchiveNestedInItselfEndsAtTheDepthLimit) {
    make("python3 self.py self.zip");
    const RunResult result = talmo({"-N", "-f", "mark", "self.zip"});
    std::string marks;
    std::string chain;
    // Depth 0 is the file itself, and eight inner levels are searched below it, which gives nine
    // marks. Each round adds the mark under the current prefix and then lengthens the prefix, in
    // the order in which the script writes mark.txt and self.zip.
    for (int level = 0; level <= 8; ++level) {
        marks += chain + "mark.txt\n";
        chain += "self.zip!/";
    }
    EXPECT_EQ(result.out, marks);
    // After nine rounds the chain is nine times "self.zip!/". Dropping the last two characters
    // leaves the path of the ninth inner archive, the first one too deep to search. The script
    // nests eleven, so the limit is reached before the nesting ends.
    chain.resize(chain.size() - 2);
    EXPECT_EQ(result.err,
              "talmo: self.zip:" + chain + ": not searched: nested deeper than 8 archives\n");
    EXPECT_EQ(result.status, 2);
}

TEST_F(InnerArchivesTest, EncryptedAndBzip2InnerJarsAreListedAndSaidNotSearched) {
    if (lacks("zip")) {
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    }
    make(
        "(cd a && zip -qr ../a.jar .) && cp a.jar packed.jar && cp a.jar locked.jar && "
        "zip -q -Z bzip2 mixed.zip packed.jar && zip -q -e -P secret mixed.zip locked.jar && "
        "zip -q mixed.zip a.jar");
    const RunResult result = talmo({"-N", "-f", "jar$", "mixed.zip"});
    EXPECT_EQ(result.out, "packed.jar\nlocked.jar\na.jar\n");
    EXPECT_EQ(result.err,
              "talmo: mixed.zip:packed.jar: not searched: compressed with method 12\n"
              "talmo: mixed.zip:locked.jar: not searched: encrypted\n");
    EXPECT_EQ(result.status, 2);
}

TEST_F(InnerArchivesTest, MembersOfInnerArchivesAreNotHandedToTheUnpacker) {
    make("python3 three.py three.zip");
    const testing::RecordingUnpacker unpacker;
    RunOptions options;
    options.directory = dir.path();
    // PATH is replaced, not extended, so the unpacker that talmo finds there is the recording one.
    // It applies to this run alone; the python3 call above needs the usual PATH.
    options.environment["PATH"] = unpacker.directory();
    const RunResult result =
        testing::runTalmo({"-N", "-u", "out", "^a\\.txt$,Hidden", "three.zip"}, options);
    // The comma separates two expressions. The first picks a.txt of the outer archive, which is
    // handed over; the second picks a class three levels down, which is only reported. Status 2
    // stands although one member was extracted.
    EXPECT_EQ(unpacker.runs(),
              (std::vector<std::vector<std::string>>{{"three.zip", "a.txt", "out"}}));
    EXPECT_EQ(result.err,
              "talmo: three.zip: nested/level2.zip!/lib/level3.jar!/deep/Hidden.class not "
              "extracted (a member of an inner archive)\n");
    EXPECT_EQ(result.status, 2);
}

TEST_F(InnerArchivesTest, LettersInTheEnvironment) {
    make("python3 three.py three.zip");
    RunOptions options;
    options.directory = dir.path();
    options.environment["TALMO"] = "Nf";
    EXPECT_EQ(testing::runTalmo({"Hidden", "three.zip"}, options).out,
              "nested/level2.zip!/lib/level3.jar!/deep/Hidden.class\n");
    // The second N switches off the one from the environment, while f stays on. Without inner
    // archives no member of three.zip has Hidden in its name.
    EXPECT_EQ(testing::runTalmo({"-N", "Hidden", "three.zip"}, options).out, "");
}

// The member paths of the files that ugrep finds in archive and the archives inside it, as
// it shows them ("app.war{lib/a.jar:x}") with each level's path apart: "lib/a.jar:x".
std::set<std::string> ugrepPaths(const std::string& archive, const std::string& directory,
                                 int levels) {
    // The empty expression matches any content, so -l names each file ugrep reaches, and --zmax
    // sets how many levels of archives it opens.
    const RunResult found = runShell(
        "ugrep -z --zmax=" + std::to_string(levels) + " -l '' '" + archive + "'", directory);
    std::set<std::string> paths;
    for (const std::string& line : sortedLines(found.out)) {
        const std::string prefix = archive + "{";
        EXPECT_EQ(line.substr(0, prefix.size()), prefix);
        EXPECT_EQ(line.back(), '}');
        // From "app.war{lib/a.jar:x}", 20 characters long, the 8 of "app.war{" and the closing
        // brace are cut, which leaves the 11 of "lib/a.jar:x".
        paths.insert(line.substr(prefix.size(), line.size() - prefix.size() - 1));
    }
    return paths;
}

// The same from talmo's -N listing: the members that are neither directories nor archives
// that were searched, with ":" between the levels.
std::set<std::string> talmoPaths(const std::string& listing) {
    const std::vector<std::string> names = sortedLines(listing);
    std::set<std::string> paths;
    for (const std::string& name : names) {
        // An archive counts as searched when another line continues its name with "!/". One that
        // was listed but not opened has no such line and stays in the set as a plain file.
        const bool searched = std::any_of(names.begin(), names.end(), [&](const auto& other) {
            return other.rfind(name + "!/", 0) == 0;
        });
        if (name.back() == '/' || searched) {
            continue;
        }
        std::string path = name;
        // With two levels, "x.zip!/y.jar!/z" becomes "x.zip:y.jar:z", the form that ugrepPaths
        // returns.
        for (std::size_t at = path.find("!/"); at != std::string::npos; at = path.find("!/", at)) {
            path.replace(at, 2, ":");
        }
        paths.insert(path);
    }
    return paths;
}

TEST_F(InnerArchivesTest, SameMembersAsUgrepFinds) {
    if (lacks("ugrep") || lacks("jar")) {
        GTEST_SKIP() << "needs ugrep and jar";
    }
    make(
        "python3 three.py three.zip && jar cf a.jar -C a . && jar cf b.jar -C b . && "
        "mkdir -p w/WEB-INF/lib && cp a.jar b.jar w/WEB-INF/lib && jar cf app.war -C w .");
    struct Case {
        const char* archive;
        int levels;
        std::size_t files;
    };
    // The file counts keep two empty sets from passing as equal. In three.zip they are the five
    // text and class files; in app.war, index.html, Y.class, readme.txt, Q.class and the three
    // manifests that jar adds, one per archive.
    for (const Case c : {Case{"three.zip", 3, 5}, Case{"app.war", 2, 7}}) {
        SCOPED_TRACE(c.archive);
        const std::set<std::string> ugrep = ugrepPaths(c.archive, dir.path(), c.levels);
        EXPECT_EQ(ugrep.size(), c.files);
        EXPECT_EQ(talmoPaths(talmo({"-N", "-f", "$", c.archive}).out), ugrep);
    }
}

}  // namespace
}  // namespace talmo
