// --json: JSON Lines in place of the listing, the same objects in every listing mode, names that
// are not UTF-8 as base64, inner archives as a chain of names, each trouble beside its message
// on standard error, a summary last; every line checked against docs/talmo-json.schema.json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/names_archive.h"
#include "support/python_writer.h"

namespace talmo {
namespace {

using testing::NamesArchiveTest;
using testing::RunResult;
using namespace std::string_literals;

// The member line of a member of names.zip: 5 bytes, stored, no CRC written, 17 May 2024,
// 12:34:56.
std::string namesMember(const std::string& name) {
    return R"({"type":"member","archive":{"text":"names.zip"},"chain":[],"name":)" + name +
           R"(,"size":5,"compressed_size":5,"method":0,"crc32":0,)"
           R"("modified":"2024-05-17T12:34:56","encrypted":false,"data_descriptor":false,)"
           R"("zip64":false})"
           "\n";
}

std::string summary(int archives, int selected, int troubles, int status) {
    return R"({"type":"summary","archives":)" + std::to_string(archives) + R"(,"selected":)" +
           std::to_string(selected) + R"(,"troubles":)" + std::to_string(troubles) +
           R"(,"status":)" + std::to_string(status) + "}\n";
}

class JsonLinesTest : public NamesArchiveTest {
  protected:
    // Runs talmo and keeps its output for the schema check at the end of the test.
    RunResult runJson(std::vector<std::string> args, bool withArchive = true) {
        args.insert(args.begin(), "--json");
        RunResult result = run(args, "", withArchive);
        outputs.push_back(result.out);
        return result;
    }

    // Every output of the test parsed by Python's json module and checked against the schema.
    void TearDown() override {
        const std::string python = testing::programOnTestPath("python3");
        if (python.empty()) {
            return;
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            SCOPED_TRACE(outputs[i]);
            const std::string lines =
                dir.write("output-" + std::to_string(i) + ".jsonl", outputs[i]);
            const RunResult checked = testing::runProgramCapturing(
                python, {std::string(TALMO_SOURCE_DIR) + "/tests/support/check_json_lines.py",
                         std::string(TALMO_SOURCE_DIR) + "/docs/talmo-json.schema.json", lines});
            EXPECT_EQ(checked.status, 0) << checked.err;
        }
    }

    std::vector<std::string> outputs;
};

TEST_F(JsonLinesTest, EveryListingModeGivesTheSameMemberObjects) {
    const std::string expected = namesMember(R"({"text":"src/readme.c"})") + summary(1, 1, 0, 0);
    for (const std::vector<std::string>& letters : {std::vector<std::string>{},
                                                    {"-l"},
                                                    {"-f"},
                                                    {"-fv"},
                                                    {"-n"},
                                                    {"-nv"},
                                                    {"-p"},
                                                    {"-pv"},
                                                    {"-0p"},
                                                    {"-lv"}}) {
        SCOPED_TRACE(::testing::PrintToString(letters));
        std::vector<std::string> args = letters;
        args.push_back("readme");
        const RunResult result = runJson(args);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
    // --json may stand among the letters, and -z gives the archive in place of its members.
    const RunResult archives = run({"-z", "--json", "readme"});
    outputs.push_back(archives.out);
    EXPECT_EQ(archives.out, R"({"type":"archive","archive":{"text":"names.zip"}})"
                            "\n" +
                                summary(1, 1, 0, 0));
    // -z ends each walk at its first selected member, so one member is selected per archive,
    // though txt$ matches six in each.
    dir.write("copy.zip", testing::readFile(dir.file("names.zip")));
    const RunResult several = runJson({"-z", "txt$", "names.zip", "copy.zip"}, false);
    EXPECT_EQ(several.out, R"({"type":"archive","archive":{"text":"names.zip"}})"
                           "\n"
                           R"({"type":"archive","archive":{"text":"copy.zip"}})"
                           "\n" +
                               summary(2, 2, 0, 0));
    const RunResult none = runJson({"-p", "nothing-matches"});
    EXPECT_EQ(none.out, summary(1, 0, 0, 1));
    EXPECT_EQ(none.status, 1);
}

TEST_F(JsonLinesTest, NamesThatAreNotUtf8AreBase64) {
    const RunResult result = runJson({"-f", "caf,lines"});
    // "caf\x82.txt" is 63 61 66 82 2e 74 78 74: Y2Fm gi50 eHQ=.
    EXPECT_EQ(result.out, namesMember(R"({"bytes":"Y2Fmgi50eHQ="})") +
                              namesMember("{\"text\":\"caf\xC3\xA9.txt\"}") +
                              namesMember(R"({"text":"two\nlines.txt"})") + summary(1, 3, 0, 0));
}

TEST_F(JsonLinesTest, InnerArchivesAreAChainOfNames) {
    // lib/in.jar (stored) holds a.txt, "hello" deflated by zlib to 7 bytes, CRC-32 0x3610a686.
    const std::string script =
        "import io, sys, zipfile\n"
        "inner = io.BytesIO()\n"
        "with zipfile.ZipFile(inner, 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('a.txt', (2024, 5, 17, 12, 34, 56)), b'hello',\n"
        "               zipfile.ZIP_DEFLATED)\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('lib/in.jar', (2024, 5, 17, 12, 34, 56)),\n"
        "               inner.getvalue())\n"
        "    z.writestr(zipfile.ZipInfo('a.txt', (2000, 1, 2, 3, 4, 6)), b'')\n"
        "    z.writestr('lib/cut.zip', inner.getvalue()[:40])\n";
    if (testing::programOnTestPath("python3").empty()) {
        GTEST_SKIP() << "python3 writes the archive";
    }
    const std::string outer = testing::writtenByPython(dir, script, "");
    dir.write("outer.zip", outer);
    const RunResult result = runJson({"-N", "-p", "a\\.txt$", "outer.zip"}, false);
    EXPECT_EQ(
        result.out,
        R"({"type":"member","archive":{"text":"outer.zip"},"chain":[{"text":"lib/in.jar"}],)"
        R"("name":{"text":"a.txt"},"size":5,"compressed_size":7,"method":8,)"
        R"("crc32":907060870,"modified":"2024-05-17T12:34:56","encrypted":false,)"
        R"("data_descriptor":false,"zip64":false})"
        "\n"
        R"({"type":"member","archive":{"text":"outer.zip"},"chain":[],)"
        R"("name":{"text":"a.txt"},"size":0,"compressed_size":0,"method":0,)"
        R"("crc32":0,"modified":"2000-01-02T03:04:06","encrypted":false,)"
        R"("data_descriptor":false,"zip64":false})"
        "\n"
        // The inner archive cut inside its member's data: its header and name are there.
        R"({"type":"member","archive":{"text":"outer.zip"},"chain":[{"text":"lib/cut.zip"}],)"
        R"("name":{"text":"a.txt"},"size":5,"compressed_size":7,"method":8,)"
        R"("crc32":907060870,"modified":"2024-05-17T12:34:56","encrypted":false,)"
        R"("data_descriptor":false,"zip64":false})"
        "\n"
        R"({"type":"trouble","archive":{"text":"outer.zip"},"chain":[{"text":"lib/cut.zip"}],)"
        R"("kind":"truncated","detail":"truncated",)"
        R"("message":"talmo: outer.zip:lib/cut.zip: truncated"})"
        "\n" +
            summary(1, 3, 1, 2));
    EXPECT_EQ(result.err, "talmo: outer.zip:lib/cut.zip: truncated\n");
}

TEST_F(JsonLinesTest, AMemberWhoseSizesFollowItsDataHasItsCrcFromTheDirectory) {
    // Python's zipfile writing to a stream it cannot seek in puts sizes and CRC-32 behind the
    // data; the CRC-32 of "123456789" is 0xcbf43926.
    const std::string script =
        "import sys, zipfile\n"
        "class Stream:\n"
        "    def __init__(self, f): self.f = f\n"
        "    def write(self, b): return self.f.write(b)\n"
        "    def flush(self): self.f.flush()\n"
        "with open(sys.argv[1], 'wb') as f:\n"
        "    with zipfile.ZipFile(Stream(f), 'w') as z:\n"
        "        z.writestr(zipfile.ZipInfo('check.txt', (2024, 5, 17, 12, 34, 56)),\n"
        "                   b'123456789')\n";
    if (testing::programOnTestPath("python3").empty()) {
        GTEST_SKIP() << "python3 writes the archive";
    }
    dir.write("streamed.zip", testing::writtenByPython(dir, script, ""));
    const std::string expected =
        R"({"type":"member","archive":{"text":"streamed.zip"},"chain":[],)"
        R"("name":{"text":"check.txt"},"size":9,"compressed_size":9,"method":0,)"
        R"("crc32":3421780262,"modified":"2024-05-17T12:34:56","encrypted":false,)"
        R"("data_descriptor":true,"zip64":false})"
        "\n" +
        summary(1, 1, 0, 0);
    for (const char* walk : {"-p", "-c"}) {
        SCOPED_TRACE(walk);
        const RunResult result = runJson({walk, "check", "streamed.zip"}, false);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

// unzip writes "Archive:" and "extracting:" lines to its standard output; under --json that is
// talmo's standard error, so that standard output stays JSON Lines.
TEST_F(JsonLinesTest, TheUnpackersOwnOutputGoesToStandardError) {
    if (testing::posixShell() == nullptr || testing::programOnTestPath("unzip").empty() ||
        testing::programOnTestPath("python3").empty()) {
        GTEST_SKIP() << "the shipped adapter is a shell script around Info-ZIP unzip";
    }
    dir.write("real.zip", testing::zipfileArchive(dir, {{"a.txt", "hello"}}));
    testing::RunOptions options;
    options.directory = dir.path();
    options.environment["PATH"] = std::string(TALMO_SOURCE_DIR) + "/contrib:" + std::getenv("PATH");
    const RunResult result = testing::runTalmo({"--json", "-u", "out", "a", "real.zip"}, options);
    outputs.push_back(result.out);
    // Extracted members are not listed, as without --json.
    EXPECT_EQ(result.out, summary(1, 1, 0, 0));
    EXPECT_NE(result.err.find("Archive:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("extracting: out/a.txt"), std::string::npos) << result.err;
    EXPECT_EQ(testing::readFile(dir.file("out/a.txt")), "hello");
    EXPECT_EQ(result.status, 0);
    // Without --json the unpacker still writes where talmo's listing goes.
    const RunResult listed = testing::runTalmo({"-u", "plain", "a", "real.zip"}, options);
    EXPECT_NE(listed.out.find("extracting: plain/a.txt"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.err, "");
}

TEST_F(JsonLinesTest, EachTroubleIsAnObjectBesideItsMessage) {
    dir.write("cut.zip", testing::readFile(dir.file("names.zip")).substr(0, 100));
    dir.write("bad.zip", "no archive at all");
    std::filesystem::create_directory(dir.file("folder.zip"));
    const RunResult result = runJson(
        {"-p", "^README", "names.zip", "none", "folder", "@missing.list", "cut.zip", "bad.zip"},
        false);
    EXPECT_EQ(result.err,
              "talmo: none.zip or none: No such file or directory\n"
              "talmo: folder.zip: Is a directory (use -r to search below it)\n"
              "Cannot open missing.list\n"
              "talmo: cut.zip: truncated\n"
              "talmo: bad.zip: not a ZIP archive\n");
    EXPECT_EQ(
        result.out,
        namesMember(R"({"text":"README.md"})") +
            // An archive that could not be opened is the word as named; its message says what
            // was tried.
            R"({"type":"trouble","archive":{"text":"none"},"chain":[],)"
            R"("kind":"cannot_open","detail":"No such file or directory",)"
            R"("message":"talmo: none.zip or none: No such file or directory"})"
            "\n"
            R"({"type":"trouble","archive":{"text":"folder"},"chain":[],)"
            R"x("kind":"cannot_open","detail":"Is a directory (use -r to search below it)",)x"
            R"x("message":"talmo: folder.zip: Is a directory (use -r to search below it)"})x"
            "\n"
            R"({"type":"trouble","archive":null,"chain":[],"kind":"unreadable_list",)"
            R"("detail":"missing.list","message":"Cannot open missing.list"})"
            "\n" +
            // What came before the cut is listed.
            R"({"type":"member","archive":{"text":"cut.zip"},"chain":[],"name":{"text":"README.md"},)"
            R"("size":5,"compressed_size":5,"method":0,"crc32":0,"modified":"2024-05-17T12:34:56",)"
            R"("encrypted":false,"data_descriptor":false,"zip64":false})"
            "\n"
            R"({"type":"trouble","archive":{"text":"cut.zip"},"chain":[],"kind":"truncated",)"
            R"("detail":"truncated","message":"talmo: cut.zip: truncated"})"
            "\n"
            R"({"type":"trouble","archive":{"text":"bad.zip"},"chain":[],"kind":"not_a_zip",)"
            R"("detail":"not a ZIP archive","message":"talmo: bad.zip: not a ZIP archive"})"
            "\n" +
            summary(3, 2, 5, 2));
    EXPECT_EQ(result.status, 2);
}

// Windows names files in its own code page, so a name's bytes are those of POSIX alone.
#ifndef _WIN32
TEST_F(JsonLinesTest, AnArchiveNameThatIsNotUtf8IsBase64AndItsMessageHasUfffd) {
    dir.write("bad\x82.zip", "no archive at all");
    const RunResult result = runJson({"-p", "x", "bad\x82.zip"}, false);
    EXPECT_EQ(result.err, "talmo: bad\x82.zip: not a ZIP archive\n");
    // "bad\x82.zip" is 62 61 64 82 2e 7a 69 70: YmFk gi56 aXA=.
    EXPECT_EQ(
        result.out,
        R"({"type":"trouble","archive":{"bytes":"YmFkgi56aXA="},"chain":[],"kind":"not_a_zip",)"
        R"("detail":"not a ZIP archive","message":"talmo: bad)"
        "\xEF\xBF\xBD"
        R"(.zip: not a ZIP archive"})"
        "\n" +
            summary(1, 0, 1, 2));
}
#endif

TEST_F(JsonLinesTest, EightThreadsGiveTheLinesOfOne) {
    std::vector<std::string> args = {"-f", "readme,caf"};
    for (int i = 0; i < 24; ++i) {
        const std::string name = "copy" + std::to_string(i) + ".zip";
        dir.write(name, testing::readFile(dir.file("names.zip")));
        args.push_back(name);
        if (i % 7 == 3) {
            args.push_back("missing" + std::to_string(i));
        }
    }
    std::vector<std::string> one = args;
    one.insert(one.begin(), {"-j", "1"});
    std::vector<std::string> eight = args;
    eight.insert(eight.begin(), {"-j", "8"});
    const RunResult inTurn = runJson(one, false);
    const RunResult onThreads = runJson(eight, false);
    EXPECT_EQ(onThreads.out, inTurn.out);
    EXPECT_EQ(onThreads.err, inTurn.err);
    EXPECT_NE(inTurn.out.find(summary(24, 72, 3, 2)), std::string::npos);
}

}  // namespace
}  // namespace talmo
