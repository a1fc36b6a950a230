// The built binary on many archives at once: -j 8 writes what -j 1 writes, byte for byte on
// both streams, with the same exit status, in every listing mode; sound, cut, damaged and
// missing archives, real writers' archives and large listings mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/info_zip.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::RunOptions;
using testing::RunResult;
using testing::TempDir;
using testing::ZipBuilder;
using testing::ZipMember;

constexpr int BUILT = 300;
constexpr int BIG_MEMBERS = 30000;
// The large archive's member names begin with this, for listing lines longer than most.
constexpr const char* BIG_PREFIX =
    "big/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn";

// prefix, the number and suffix; the number with width digits, zeros in front, when given.
std::string numbered(const char* prefix, int number, const char* suffix, int width = 0) {
    std::string text = prefix;
    const std::string digits = std::to_string(number);
    text.append(digits.size() < static_cast<std::size_t>(width) ? width - digits.size() : 0, '0');
    text += digits;
    text += suffix;
    return text;
}

// Archive i of the built ones: i % 6 members named b<i>/m<k> with the endings txt, log and c
// in turn.
ZipBuilder builtMembers(int i) {
    static const char* const endings[] = {".txt", ".log", ".c"};
    const std::string directory = numbered("b", i, "/m");
    ZipBuilder builder;
    for (int k = 0; k < i % 6 + 1; ++k) {
        std::string name = directory;
        name += std::to_string(k);
        name += endings[k % 3];
        builder.add({.name = name,
                     .data = std::string(static_cast<std::size_t>(i * 7 + k), 'd'),
                     .modTime = testing::dosTime(k, i % 60, 2 * k),
                     .modDate = testing::dosDate(1990 + i % 30, k % 12 + 1, i % 28 + 1)});
    }
    return builder;
}

// Every tenth archive, from the eighth on, is in trouble of one kind after another: cut
// inside its data, junk between its members, no ZIP, sizes behind its data and no directory,
// or not there at all.
bool inTrouble(int i) {
    return i % 10 == 7;
}

void writeBuilt(const TempDir& corpus, int i) {
    const std::string name = numbered("built/b", i, ".zip", 3);
    if (!inTrouble(i)) {
        corpus.write(name, builtMembers(i).withCentralDirectory());
        return;
    }
    const std::string sound = builtMembers(i).withCentralDirectory();
    ZipMember streamed{.name = numbered("s", i, ".log"), .data = "x", .flags = 0x0008};
    streamed.compressedSize = 0;
    streamed.uncompressedSize = 0;
    switch (i / 10 % 5) {
        case 0:
            corpus.write(name, sound.substr(0, sound.size() / 2));
            return;
        case 1:
            corpus.write(name, builtMembers(i).raw("JUNK").add({.name = "after.log"}).bytes());
            return;
        case 2:
            corpus.write(name, "no archive here\n");
            return;
        case 3:
            corpus.write(name, ZipBuilder().add({.name = "first.c"}).add(streamed).bytes());
            return;
        default:
            return;
    }
}

// Archives written by Python's zipfile: to files, to an unseekable stream (data
// descriptors), stored, deflated and with Zip64 fields.
const char* const pythonWriters = R"(import sys, zipfile
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
for n in range(40):
    with open("python/p%02d.zip" % n, "wb") as f:
        target = Stream(f) if n % 3 == 0 else f
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED if n % 2 else zipfile.ZIP_STORED) as z:
            for k in range(n % 7 + 1):
                z.writestr("py%d/file%d.%s" % (n, k, ("txt", "log", "c")[k % 3]), "text " * (n + k))
            if n % 5 == 0:
                with z.open("py%d/wide.log" % n, "w", force_zip64=True) as w:
                    w.write(b"w" * 1000)
)";

// A listing mode: its options and the pattern.
struct ModeCase {
    const char* name;
    std::vector<std::string> words;
};

// The corpus, written once for the suite, and the words that name it.
class ThreadedRunTest : public ::testing::TestWithParam<ModeCase> {
  protected:
    static void SetUpTestSuite() {
        corpus = std::make_unique<TempDir>();
        for (int i = 0; i < BUILT; ++i) {
            writeBuilt(*corpus, i);
        }
        ZipBuilder big;
        for (int k = 0; k < BIG_MEMBERS; ++k) {
            big.add({.name = numbered(BIG_PREFIX, k, k % 3 ? ".txt" : ".log")});
        }
        corpus->write("big.zip", big.withCentralDirectory());
        // Archives inside an archive, stored, for -N: the built ones, sound and in trouble.
        ZipBuilder outer;
        for (int i = 0; i < 40; ++i) {
            outer.add(
                {.name = numbered("inner/in", i, ".zip"),
                 .data = i % 10 == 7 ? "no archive" : builtMembers(i).withCentralDirectory()});
        }
        corpus->write("nested/outer.zip", outer.withCentralDirectory());
        std::string list;
        std::string realWriters;
        if (!testing::programOnTestPath("python3").empty()) {
            corpus->write("writers.py", pythonWriters);
            std::filesystem::create_directories(corpus->file("python"));
            RunOptions inCorpus;
            inCorpus.directory = corpus->path();
            const RunResult written = testing::runProgramCapturing(
                testing::programOnTestPath("python3"), {"writers.py"}, inCorpus);
            ASSERT_EQ(written.status, 0) << written.err;
            for (int n = 0; n < 40; ++n) {
                realWriters += numbered("python/p", n, ".zip\n", 2);
            }
        }
        for (int z = 0; z < 3; ++z) {
            const std::string made = testing::zipMembers(
                *corpus, numbered("zip", z, ".zip"),
                {{"tree/a.txt", "a"}, {"tree/deep/b.log", std::string(z * 1000, 'b')}});
            if (!made.empty()) {
                realWriters += numbered("zip", z, ".zip\n");
            }
        }
        for (int i = 0; i < BUILT; ++i) {
            list += numbered("built/b", i, ".zip\n", 3);
            if (i == 1 || i == 150) {
                list += "big.zip\r\n\n";
            }
            if (i == 200) {
                list += realWriters;
            }
        }
        corpus->write("all.list", list + "big.zip\n");
        corpus->write("short.list", list.substr(0, list.find("built/b020")));
        std::filesystem::create_directories(corpus->file("folder"));
    }
    static void TearDownTestSuite() { corpus.reset(); }

    // talmo run in the corpus with -j threads, the mode's words and then the archive words.
    static RunResult run(const std::string& threads, const std::vector<std::string>& archives) {
        std::vector<std::string> args = {"-j", threads};
        args.insert(args.end(), GetParam().words.begin(), GetParam().words.end());
        args.insert(args.end(), archives.begin(), archives.end());
        RunOptions inCorpus;
        inCorpus.directory = corpus->path();
        return testing::runTalmo(args, inCorpus);
    }

    static void expectTheSameOnEightThreads(const std::vector<std::string>& archives) {
        const RunResult one = run("1", archives);
        const RunResult eight = run("8", archives);
        EXPECT_EQ(one.status, eight.status);
        // Compared whole, not printed: a listing runs to megabytes.
        EXPECT_TRUE(one.out == eight.out)
            << "standard output differs; " << one.out.size() << " bytes on one thread, "
            << eight.out.size() << " on eight";
        EXPECT_TRUE(one.err == eight.err) << "standard error differs:\n"
                                          << one.err << "---\n"
                                          << eight.err;
    }

    static std::unique_ptr<TempDir> corpus;
};

std::unique_ptr<TempDir> ThreadedRunTest::corpus;

// Missing words and lists, a list that is a directory, a name without its ".zip", the large
// archive alone, and lists that name hundreds of archives.
const std::vector<std::string> everyArchive = {
    "built/b001", "@all.list", "nothing", "@missing.list", "@folder", "big.zip", "@short.list"};

TEST_P(ThreadedRunTest, EightThreadsWriteWhatOneWrites) {
    expectTheSameOnEightThreads(everyArchive);
}

// With -r the files below directories, the archives inside archives with -N.
TEST_P(ThreadedRunTest, EightThreadsWriteWhatOneWritesOfTreesAndInnerArchives) {
    expectTheSameOnEightThreads({"-r", "-N", "built", "nested", "python", "big.zip", "nested"});
}

TEST_P(ThreadedRunTest, EightThreadsWriteWhatOneWritesOfSoundArchives) {
    expectTheSameOnEightThreads({"built/b000.zip", "built/b001.zip", "big.zip", "built/b002.zip",
                                 "built/b003.zip", "big.zip", "built/b004.zip"});
}

void PrintTo(const ModeCase& row, std::ostream* os) {
    *os << row.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, ThreadedRunTest,
                         ::testing::Values(ModeCase{"Full", {"\\.log$"}},
                                           ModeCase{"FullEveryName", {"-l", "^"}},
                                           ModeCase{"ArchiveNames", {"-z", "\\.c$"}},
                                           ModeCase{"ArchiveNamesInverted", {"-zi", "\\.c$"}},
                                           ModeCase{"MemberNames", {"-f", "^"}},
                                           ModeCase{"MemberNamesVerbose", {"-fv", "m[0-3]"}},
                                           ModeCase{"ZipAndMemberNames", {"-n", "\\.txt$"}},
                                           ModeCase{"ZipAndMemberNamesVerbose", {"-nv", "^"}},
                                           ModeCase{"NothingSelected", {"-f", "selects nothing"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// The comparison above means something: the run names the trouble of every archive and list
// in it, one line each, and lists every member.
TEST_F(ThreadedRunTest, TheCorpusHoldsTroubleAndLargeListings) {
    RunOptions inCorpus;
    inCorpus.directory = corpus->path();
    std::vector<std::string> args = {"-j", "8", "-f", "^"};
    args.insert(args.end(), everyArchive.begin(), everyArchive.end());
    const RunResult result = testing::runTalmo(args, inCorpus);
    EXPECT_EQ(result.status, 2);
    // 30 archives in trouble through all.list, 2 through short.list, "nothing",
    // missing.list and folder.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 35) << result.err;
    EXPECT_NE(result.err.find("talmo: built/b017.zip: damaged\n"), std::string::npos);
    EXPECT_NE(result.err.find("talmo: built/b047.zip: No such file or directory\n"),
              std::string::npos);
    EXPECT_NE(result.err.find("Cannot open folder\n"), std::string::npos);
    // The large archive three times through all.list, once through short.list and once as a
    // word.
    std::size_t bigLines = 0;
    for (std::size_t at = 0; at < result.out.size(); at = result.out.find('\n', at) + 1) {
        bigLines += result.out.compare(at, 4, "big/") == 0 ? 1 : 0;
    }
    EXPECT_EQ(bigLines, 5u * BIG_MEMBERS);
}

}  // namespace
}  // namespace talmo
