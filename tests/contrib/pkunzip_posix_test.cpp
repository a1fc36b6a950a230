// The shipped unpacker adapter, run as talmo runs it, over archives written by Info-ZIP zip
// and Python's zipfile and extracted by the real unzip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/python_writer.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::filesIn;
using testing::MemberFiles;
using testing::readFile;
using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::treeBelow;
using Tree = std::map<std::string, std::string>;

const std::string ADAPTER = testing::adapterScript();
// How the adapter's line about a file that it kept ends.
const std::string KEPT = ": exists already; kept, with no terminal to ask whether to replace it\n";

// Every name is also matched, as a pattern, by its decoy: a[1]*.txt by a1x.txt, q?.txt by
// qx.txt, and "-x" (as the exclusion marker) by everything. The __init__.py files share a
// base name, as in a wheel.
const MemberFiles MEMBERS = {{"a[1]*.txt", "bracket and star\n"},
                             {"a1x.txt", "decoy 1\n"},
                             {"q?.txt", "question\n"},
                             {"qx.txt", "decoy 2\n"},
                             {"back\\slash.txt", "backslash\n"},
                             {"-x", "dash x\n"},
                             {"sub/deep.txt", "deep\n"},
                             {"sp ace.txt", "space\n"},
                             {"__init__.py", "top\n"},
                             {"pkg/__init__.py", "package\n"},
                             {"pkg/sub/__init__.py", "subpackage\n"}};

// What extracting one member leaves: its file with its bytes (or, for a path that ends in
// "/", its directory) and each directory above it.
Tree treeOf(const std::string& path, const std::string& bytes) {
    Tree tree;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        tree[path.substr(0, slash + 1)] = "";
    }
    if (path.back() != '/') {
        tree[path] = bytes;
    }
    return tree;
}

// The adapter run as talmo runs it, in directory, its standard input a file (as in a
// session whose answers are piped), so that there is no terminal to ask.
RunResult runAdapter(const std::string& directory, const std::vector<std::string>& words,
                     RunOptions options = {}) {
    options.directory = directory;
    return testing::runProgramCapturing(ADAPTER, words, options);
}

// A directory holding members.zip, written by zip, in which the adapter runs.
class AdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::posixShell() == nullptr) {
            GTEST_SKIP() << "the adapter is a shell script around Info-ZIP unzip";
        }
        ASSERT_FALSE(testing::programOnTestPath("unzip").empty()) << "Info-ZIP unzip is needed";
        ASSERT_FALSE(testing::zipMembers(work, "members.zip", MEMBERS).empty())
            << "Info-ZIP zip is needed";
        std::filesystem::create_directories(work.file("out"));
    }

    RunResult run(const std::string& archive, const std::string& member,
                  const std::string& destination, const RunOptions& options = {}) const {
        return runAdapter(work.path(), {archive, member, destination}, options);
    }

    // Puts a stand-in "unzip" running body into a directory of its own, and gives the PATH
    // that finds it first.
    std::string standInUnzip(const std::string& body) const {
        testing::writeScript(standIns.file("unzip"), body);
        return standIns.path() + ":" + std::getenv("PATH");
    }

    TempDir work;
    TempDir standIns;
};

TEST_F(AdapterTest, ExtractsExactlyTheNamedMemberUnderItsStoredPath) {
    struct Landing {
        const char* member;
        const char* path;
        const char* bytes;
    };
    const Landing landings[] = {{"a[1]*.txt", "a[1]*.txt", "bracket and star\n"},
                                {"q?.txt", "q?.txt", "question\n"},
                                {"back\\slash.txt", "back\\slash.txt", "backslash\n"},
                                {"-x", "-x", "dash x\n"},
                                {"sub/deep.txt", "sub/deep.txt", "deep\n"},
                                {"sp ace.txt", "sp ace.txt", "space\n"}};
    int number = 0;
    for (const Landing& landing : landings) {
        SCOPED_TRACE(landing.member);
        const std::string destination = "out/" + std::to_string(++number);
        EXPECT_EQ(run("members.zip", landing.member, destination).status, 0);
        EXPECT_EQ(treeBelow(work.file(destination)), treeOf(landing.path, landing.bytes));
    }
}

TEST_F(AdapterTest, MembersOfOneBaseNameLandApart) {
    for (const char* member : {"__init__.py", "pkg/__init__.py", "pkg/sub/__init__.py"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(run("members.zip", member, "out").status, 0);
    }
    EXPECT_EQ(treeBelow(work.file("out")), (Tree{{"__init__.py", "top\n"},
                                                 {"pkg/", ""},
                                                 {"pkg/__init__.py", "package\n"},
                                                 {"pkg/sub/", ""},
                                                 {"pkg/sub/__init__.py", "subpackage\n"}}));
}

TEST_F(AdapterTest, EmptyDestinationIsTheWorkingDirectory) {
    EXPECT_EQ(run("members.zip", "sub/deep.txt", "").status, 0);
    EXPECT_EQ(readFile(work.file("sub/deep.txt")), "deep\n");
}

TEST_F(AdapterTest, WordsThatBeginWithADashAreNames) {
    std::filesystem::copy_file(work.file("members.zip"), work.file("-members.zip"));
    EXPECT_EQ(run("-members.zip", "qx.txt", "-out").status, 0);
    EXPECT_EQ(filesIn(work.file("-out")), (Tree{{"qx.txt", "decoy 2\n"}}));
}

TEST_F(AdapterTest, ArchiveNameWithWildcardsIsTakenLiterally) {
    // unzip would take "w[1].zip" as a pattern matching w1.zip, which holds only one.txt.
    std::filesystem::copy_file(work.file("members.zip"), work.file("w[1].zip"));
    ASSERT_FALSE(testing::zipMembers(work, "w1.zip", {{"one.txt", "one\n"}}).empty());
    const TempDir temporary;  // where the adapter makes its link to the archive
    RunOptions options;
    options.environment["TMPDIR"] = temporary.path();
    for (const std::string& archive : {std::string("w[1].zip"), work.file("w[1].zip")}) {
        SCOPED_TRACE(archive);
        std::filesystem::remove_all(work.file("out"));
        EXPECT_EQ(run(archive, "qx.txt", "out", options).status, 0);
        EXPECT_EQ(filesIn(work.file("out")), (Tree{{"qx.txt", "decoy 2\n"}}));
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    }
}

TEST_F(AdapterTest, ReportsACollisionAndKeepsTheFile) {
    // Standard input holds a "y" meant for talmo's next question, not for unzip's.
    RunOptions options;
    options.input = "y\n";
    for (const char* member : {"qx.txt", "sub/deep.txt"}) {
        SCOPED_TRACE(member);
        const std::string existing = std::string("out/") + member;
        work.write(existing, "mine\n");
        const RunResult result = run("members.zip", member, "out", options);
        EXPECT_EQ(result.status, 73);
        EXPECT_EQ(result.err, "pkunzip.exe: " + existing + KEPT);
        EXPECT_EQ(readFile(work.file(existing)), "mine\n");
    }
}

// talmo looks first; the adapter looks again just before unzip runs, as unzip maps the name
// (here dropping the control byte of "li\x01nk"), and unzip follows every link on the way.
TEST_F(AdapterTest, WritesNothingThroughASymbolicLink) {
    const TempDir outside;
    work.write("links.zip", testing::zipfileArchive(work, {{"link", outside.path(), true},
                                                           {"link/planted.txt", "planted\n"},
                                                           {"li\x01nk/planted.txt", "planted\n"},
                                                           {"link/deeper/", ""}}));
    EXPECT_EQ(run("links.zip", "link", "out").status, 0);
    EXPECT_EQ(std::filesystem::read_symlink(work.file("out/link")), outside.path());
    for (const char* member : {"link/planted.txt", "li\x01nk/planted.txt"}) {
        SCOPED_TRACE(member);
        const RunResult result = run("links.zip", member, "out");
        EXPECT_EQ(result.status, 77);
        EXPECT_EQ(result.err,
                  "pkunzip.exe: out/link/planted.txt: not extracted: a symbolic link in its "
                  "path\n");
    }
    EXPECT_EQ(run("links.zip", "link/deeper/", "out").status, 77);
    EXPECT_TRUE(treeBelow(outside.path()).empty());
}

TEST_F(AdapterTest, ReportsAMemberThatIsNotThere) {
    const RunResult result = run("members.zip", "sub/none.txt", "out");
    EXPECT_EQ(result.status, 11);
    EXPECT_EQ(result.err,
              "pkunzip.exe: members.zip: no member sub/none.txt, as stored nor as unzip "
              "converts names from DOS hosts\n");
    EXPECT_TRUE(treeBelow(work.file("out")).empty());
}

TEST_F(AdapterTest, ReportsAFileThatUnzipEndedWithoutWriting) {
    // This unzip lists every member asked for and extracts none, yet ends with 0.
    RunOptions options;
    options.environment["PATH"] =
        standInUnzip("case $1 in -qql) printf '        8  2024-05-17 12:34   qx.txt\\n' ;; esac\n");
    const RunResult result = run("members.zip", "qx.txt", "out", options);
    EXPECT_EQ(result.status, 74);
    EXPECT_EQ(result.err, "pkunzip.exe: out/qx.txt: not written (unzip ended with status 0)\n");
}

TEST_F(AdapterTest, SaysSoWhenUnzipIsMissing) {
    RunOptions options;
    options.environment["PATH"] = work.file("out");
    const RunResult result = run("members.zip", "qx.txt", "out", options);
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.err,
              "pkunzip.exe: cannot extract: Info-ZIP unzip is not installed (no \"unzip\" on "
              "PATH)\n");
    EXPECT_TRUE(filesIn(work.file("out")).empty());
}

TEST_F(AdapterTest, WantsThreeWords) {
    const RunResult result = testing::runProgramCapturing(ADAPTER, {"members.zip", "qx.txt"});
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.err, "usage: pkunzip.exe archive member destination\n");
}

// The hosts that made a member, as the ZIP format numbers them.
const int HOST_DOS = 0;  // DOS and Windows
const int HOST_UNIX = 3;

// One member as stored, and where unzip puts it.
struct StoredMember {
    std::string name{};      // the stored bytes
    int host = HOST_UNIX;    // the maker's host
    std::string lands{};     // the path below the destination; a "/" at the end for a directory
    int flags = 0;           // general purpose flags: 0x800 says that the name is UTF-8
    std::string utf8Name{};  // the name of a Unicode path extra field, when there is one
};

// Names from DOS and Windows hosts, which unzip converts before it matches them, each
// landing under its name as unzip converts it, from code page 850 to ISO 8859-1.
const std::vector<StoredMember> DOS_NAMES = {
    // Code page 437 (and 850) e acute.
    {.name = "caf\x82.txt", .host = HOST_DOS, .lands = "caf\xe9.txt"},
    // Its decoy for a pattern that puts "?" for every byte unzip converts.
    {.name = "cafe.txt", .host = HOST_DOS, .lands = "cafe.txt"},
    // UTF-8 i diaeresis without the UTF-8 flag.
    {.name = "na\xc3\xafve.txt", .host = HOST_DOS, .lands = "na+\xbbve.txt"},
    // UTF-8 with the flag, as Python on Windows writes it: unzip converts it all the same.
    {.name = "flag\xc3\xa9.txt", .host = HOST_DOS, .lands = "flag+\xae.txt", .flags = 0x800},
    // A DOS name with its UTF-8 form in an extra field, as zip on Windows writes it.
    {.name = "r\x82sum\x82.txt",
     .host = HOST_DOS,
     .lands = "r\xe9sum\xe9.txt",
     .utf8Name = "r\xc3\xa9sum\xc3\xa9.txt"},
    // A box-drawing character that becomes a leading "-".
    {.name = "\xc4x.txt", .host = HOST_DOS, .lands = "-x.txt"},
    // y diaeresis, whose ISO 8859-1 byte 255 unzip leaves out.
    {.name = "y\x98.txt", .host = HOST_DOS, .lands = "y.txt"},
    // UTF-8 from a Unix host is taken as stored.
    {.name = "unix\xc3\xa9.txt", .lands = "unix\xc3\xa9.txt"},
};

// The bytes as a Python bytes literal.
std::string pythonBytes(const std::string& bytes) {
    std::string literal = "b'";
    for (const char byte : bytes) {
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(byte));
        literal += escape;
    }
    return literal + "'";
}

// Writes the members with their names as given: zipfile itself writes UTF-8 with the flag
// for any name that is not ASCII. A member holds its stored name and a line end.
const char* const zipfileWriter = R"(import struct, sys, zipfile, zlib

class VerbatimName(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("latin-1"), self.flag_bits

with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for name, host, flags, utf8_name, method in MEMBERS:
        member = VerbatimName()
        member.filename = name.decode("latin-1")
        member.create_system = host
        member.flag_bits |= flags
        member.compress_type = getattr(zipfile, method)
        if utf8_name:
            field = b"\x01" + struct.pack("<I", zlib.crc32(name)) + utf8_name
            member.extra = struct.pack("<HH", 0x7075, len(field)) + field
        archive.writestr(member, b"" if name.endswith(b"/") else name + b"\n")
)";

// Archives written with Python's zipfile, names verbatim, in a directory apart from the
// one the adapter runs and extracts in.
class StoredNameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::posixShell() == nullptr) {
            GTEST_SKIP() << "the adapter is a shell script around Info-ZIP unzip";
        }
        ASSERT_FALSE(testing::programOnTestPath("unzip").empty()) << "Info-ZIP unzip is needed";
        ASSERT_FALSE(testing::programOnTestPath("python3").empty()) << "Python is needed";
    }

    // Writes the members into the archive, compressed by zipfile's method, and gives its
    // full path.
    std::string write(const std::string& archive, const std::vector<StoredMember>& members,
                      const std::string& method = "ZIP_DEFLATED") const {
        std::string script = "MEMBERS = [\n";
        for (const StoredMember& m : members) {
            script += "    (" + pythonBytes(m.name) + ", " + std::to_string(m.host) + ", " +
                      std::to_string(m.flags) + ", " + pythonBytes(m.utf8Name) + ", \"" + method +
                      "\"),\n";
        }
        fixtures.write("writer.py", script + "]\n" + zipfileWriter);
        const std::string path = fixtures.file(archive);
        const RunResult written = testing::runProgramCapturing(
            testing::programOnTestPath("python3"), {fixtures.file("writer.py"), path});
        EXPECT_EQ(written.status, 0) << written.err;
        return path;
    }

    TempDir fixtures;
    TempDir work;
};

TEST_F(StoredNameTest, PathsStayInsideTheDestination) {
    // An absolute name would land in this test's own directory, never beyond it.
    const std::string inside = work.path().substr(1);
    const std::vector<StoredMember> paths = {
        {.name = "../up.txt", .lands = "up.txt"},
        {.name = "a/../../b.txt", .lands = "a/b.txt"},
        {.name = "o/../../../p/q.txt", .lands = "o/p/q.txt"},
        {.name = work.path() + "/abs.txt", .lands = inside + "/abs.txt"},
        {.name = "/" + work.path() + "/m.txt", .lands = inside + "/m.txt"},
        {.name = "./dot.txt", .lands = "dot.txt"},
        {.name = "c//d.txt", .lands = "c/d.txt"},
        {.name = "g/..", .lands = "g/__"},
        {.name = "..", .lands = "__"},
        {.name = "h/", .lands = "h/"},
        {.name = "e\x1b[1mx.txt", .lands = "e[1mx.txt"},
        {.name = "new\nline.txt", .lands = "newline.txt"},
        // A DOS name without "/" has "\" for its separator; other names keep it.
        {.name = "k\\l.txt", .host = HOST_DOS, .lands = "k/l.txt"},
        {.name = "x\\y\\", .host = HOST_DOS, .lands = "x/y/"},
        {.name = "a/b\\c.txt", .host = HOST_DOS, .lands = "a/b\\c.txt"},
        {.name = "n\\t.txt", .lands = "n\\t.txt"},
    };
    const std::string archive = write("paths.zip", paths);
    for (const StoredMember& path : paths) {
        SCOPED_TRACE(path.name);
        std::filesystem::remove_all(work.file("d"));
        std::filesystem::create_directories(work.file("d/e"));  // unzip makes only the last
        EXPECT_EQ(runAdapter(work.path(), {archive, path.name, "d/e/f"}).status, 0);
        Tree expected = {{"d/", ""}, {"d/e/", ""}, {"d/e/f/", ""}};
        for (const auto& [below, bytes] : treeOf(path.lands, path.name + "\n")) {
            expected["d/e/f/" + below] = bytes;
        }
        EXPECT_EQ(treeBelow(work.path()), expected);

        // Again, over what the first run left: a directory is there, a file is kept.
        const std::string landed = "d/e/f/" + path.lands;
        if (landed.back() == '/') {
            EXPECT_EQ(runAdapter(work.path(), {archive, path.name, "d/e/f"}).status, 0);
            continue;
        }
        work.write(landed, "mine\n");
        const RunResult again = runAdapter(work.path(), {archive, path.name, "d/e/f"});
        EXPECT_EQ(again.status, 73);
        EXPECT_EQ(again.err, "pkunzip.exe: " + landed + KEPT);
        EXPECT_EQ(readFile(work.file(landed)), "mine\n");
    }
}

TEST_F(StoredNameTest, FindsNamesThatUnzipConverts) {
    const std::string archive = write("dos.zip", DOS_NAMES);
    std::filesystem::create_directories(work.file("out"));
    int number = 0;
    for (const StoredMember& member : DOS_NAMES) {
        SCOPED_TRACE(member.lands);
        const std::string destination = "out/" + std::to_string(++number);
        EXPECT_EQ(runAdapter(work.path(), {archive, member.name, destination}).status, 0);
        EXPECT_EQ(treeBelow(work.file(destination)), treeOf(member.lands, member.name + "\n"));
    }
}

TEST_F(StoredNameTest, PassesOnTheStatusOfAnUnzipThatCannotExtract) {
    // unzip 6.0 cannot inflate LZMA: it skips the member and ends with 81.
    const std::string archive = write("lzma.zip", {{.name = "lzma.txt"}}, "ZIP_LZMA");
    const RunResult result = runAdapter(work.path(), {archive, "lzma.txt", "out"});
    EXPECT_EQ(result.status, 81);
    EXPECT_FALSE(std::filesystem::exists(work.file("out/lzma.txt")));
}

}  // namespace
}  // namespace talmo
