// The Windows platform layer on a real system (under Wine, drive Z: is the host's root and
// C: the prefix's own drive): per-drive directories, the start-up code's splitting and
// wildcard expansion, the command line built for the unpacker and the search along PATH.
#include <direct.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "path/canonical_path.h"
#include "platform/command_line_win32.h"
#include "platform/platform.h"
#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/run_binary_win32.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

namespace fs = std::filesystem;
using testing::RecordingUnpacker;
using testing::RunOptions;
using testing::TempDir;
using testing::ZipBuilder;
using Runs = std::vector<std::vector<std::string>>;

// A drive letter that names no drive on this system, from D: on.
char missingDriveLetter() {
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        if (!(drives & (1u << (letter - 'A')))) {
            return letter;
        }
    }
    return 0;
}

// The drive number counted from 1 (1 = A) of an absolute "X:\..." path.
int driveNumberOf(const std::string& path) {
    return (path[0] | 0x20) - 'a' + 1;
}

// Each test starts in a fresh directory with a "Sub Dir" inside it, on the drive of the
// temporary directories (C: under Wine); the process's directory and the per-drive
// directory that cmd.exe keeps in "=C:" are put back at the end.
class DriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pathBuffer.clear();
        saved = fs::current_path().string();
        fs::create_directory(dir.file("Sub Dir"));
        drive = driveNumberOf(dir.path());
        variable = std::string("=") + dir.path()[0] + ":";
    }

    void TearDown() override {
        SetEnvironmentVariableA(variable.c_str(), nullptr);
        _chdir(saved.c_str());
    }

    // The fresh directory as the system's directory query writes it: no drive, enclosed in "\".
    std::string enclosed(const std::string& under = "") const {
        return dir.path().substr(2) + "\\" + (under.empty() ? "" : under + "\\");
    }

    std::string directoryOf(int number) const {
        std::string out = "untouched";
        EXPECT_EQ(0, systemCurrentDirectory(number, out));
        return out;
    }

    TempDir dir;
    std::string saved;
    std::string variable;
    int drive = 0;
};

TEST_F(DriveTest, CurrentDriveAndDirectory) {
    ASSERT_EQ(0, _chdir(dir.file("Sub Dir").c_str()));
    EXPECT_EQ(drive - 1, systemCurrentDrive());
    EXPECT_EQ(enclosed("Sub Dir"), directoryOf(drive));
}

TEST_F(DriveTest, RootIsTwoBackslashes) {
    ASSERT_EQ(0, _chdir(dir.path().substr(0, 3).c_str()));
    EXPECT_EQ("\\\\", directoryOf(drive));
}

TEST_F(DriveTest, EachDriveKeepsItsOwnDirectory) {
    // cmd.exe keeps the directory of a drive that is not the current one in "=X:".
    ASSERT_TRUE(SetEnvironmentVariableA(variable.c_str(), dir.file("Sub Dir").c_str()));
    ASSERT_EQ(0, _chdir("Z:\\"));
    EXPECT_EQ(25, systemCurrentDrive());
    EXPECT_EQ(enclosed("Sub Dir"), directoryOf(drive));
    EXPECT_EQ("\\\\", directoryOf(26));
}

TEST_F(DriveTest, MissingDriveFailsAndLeavesTheOutputAlone) {
    const char missing = missingDriveLetter();
    ASSERT_NE(0, missing);
    for (const int number : {0, missing - 'A' + 1, 27}) {
        SCOPED_TRACE(number);
        std::string out = "untouched";
        EXPECT_NE(0, systemCurrentDirectory(number, out));
        EXPECT_EQ("untouched", out);
    }
}

TEST_F(DriveTest, CanonicalPathsFromTheSystemQueries) {
    ASSERT_TRUE(SetEnvironmentVariableA(variable.c_str(), dir.file("Sub Dir").c_str()));
    ASSERT_EQ(0, _chdir("Z:\\tmp"));
    const std::string missing(1, missingDriveLetter());
    std::string lowerDir = dir.path();
    for (char& c : lowerDir) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string onDrive = std::string(1, dir.path()[0]) + ":";
    struct Row {
        std::string path;
        std::string expected;
    } rows[] = {
        {"X.ZIP", "z:\\tmp\\x.zip"},
        {"..\\..\\..\\x.zip", "z:\\x.zip"},
        {"..", "z:\\"},
        {"sub/x.zip", "z:\\tmp\\sub/x.zip"},
        {onDrive + "x.zip", lowerDir + "\\sub dir\\x.zip"},
        {onDrive + "..\\x.zip", lowerDir + "\\x.zip"},
        {missing + ":x.zip", std::string(1, static_cast<char>(missing[0] | 0x20)) + ":\\x.zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(row.expected, canonicalPath(row.path.c_str()));
    }
}

TEST(BackslashSeparatedTest, KeepsEverySlash) {
    EXPECT_EQ("dir/Sub/X.ZIP", backslashSeparated("dir/Sub/X.ZIP"));
    EXPECT_EQ("//a\\b/", backslashSeparated("//a\\b/"));
}

TEST(StartsLikeAnOptionTest, DashAndSlashStartOptions) {
    const std::pair<const char*, int> rows[] = {
        {"-o", 1}, {"-", 1}, {"/x", 1}, {"/", 1}, {"", 0}, {"a-b", 0}, {"\\x", 0}, {"a/b", 0},
    };
    for (const auto& [word, expected] : rows) {
        SCOPED_TRACE(word);
        EXPECT_EQ(expected, startsLikeAnOption(word));
    }
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> words;
    std::string line;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, QuotesWhatTheStartUpCodeWouldSplitOrExpand) {
    EXPECT_EQ(GetParam().line, commandLineOf(GetParam().words));
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTest,
    ::testing::Values(
        CommandLineCase{
            "PlainWords", {"pkunzip", "a.zip", "dir/x.txt", "out"}, "pkunzip a.zip dir/x.txt out"},
        CommandLineCase{"BlankAndTab", {"pkunzip", "a b", "c\td"}, "pkunzip \"a b\" \"c\td\""},
        CommandLineCase{"EmptyWord", {"pkunzip", "a.zip", "x", ""}, "pkunzip a.zip x \"\""},
        CommandLineCase{"Quote", {"pkunzip", "say \"hi\""}, "pkunzip \"say \\\"hi\\\"\""},
        CommandLineCase{"BackslashesBeforeAQuote", {"p", "a\\\\\"b"}, "p \"a\\\\\\\\\\\"b\""},
        CommandLineCase{"InnerBackslashesStay", {"p", "C:\\A B\\x"}, "p \"C:\\A B\\x\""},
        CommandLineCase{
            "TrailingBackslashDoubledInQuotes", {"p", "C:\\My Dir\\"}, "p \"C:\\My Dir\\\\\""},
        CommandLineCase{"TrailingBackslashWithoutQuotes", {"p", "C:\\OUT\\"}, "p C:\\OUT\\"},
        CommandLineCase{"WildcardsQuoted", {"p", "*.txt", "a?b"}, "p \"*.txt\" \"a?b\""},
        CommandLineCase{"ProgramNameEnclosedOnly",
                        {"C:\\Program Files\\p.exe", "x"},
                        "\"C:\\Program Files\\p.exe\" x"}),
    [](const auto& row) { return std::string(row.param.name); });

// The recording stand-in, run directly.
class RunProgramTest : public ::testing::Test {
  protected:
    std::string standIn() const { return unpacker.directory() + "\\pkunzip.exe"; }

    RecordingUnpacker unpacker;
};

TEST_F(RunProgramTest, EachWordArrivesWhole) {
    const std::vector<std::string> words = {
        "a b.zip", "",         "say \"hi\"", "C:\\My Dir\\", "C:\\OUT\\", "\\\\srv\\share",
        "*.txt",   "a\\\\\"b", "\"",         "\\",           "tab\there", "-o"};
    std::vector<std::string> all{"pkunzip"};
    all.insert(all.end(), words.begin(), words.end());
    EXPECT_EQ(0, runProgram(standIn(), all));
    EXPECT_EQ(Runs{words}, unpacker.runs());
}

TEST_F(RunProgramTest, WaitsForEachRunInTurn) {
    EXPECT_EQ(0, runProgram(standIn(), {"pkunzip", "first"}));
    EXPECT_EQ(0, runProgram(standIn(), {"pkunzip", "second"}));
    EXPECT_EQ((Runs{{"first"}, {"second"}}), unpacker.runs());
}

TEST_F(RunProgramTest, ProgramThatCannotStartSaysSo) {
    const TempDir dir;
    dir.write("text.exe", "not a program");
    for (const std::string& path : {dir.file("missing.exe"), dir.file("text.exe"), dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(PROGRAM_NOT_STARTED, runProgram(path, {"pkunzip"}));
    }
}

// first, second and here hold a pkunzip.exe, folder a directory of that name, empty
// nothing; here is the working directory.
class ProgramSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* holder : {"first", "second", "here"}) {
            root.write(std::string(holder) + "\\pkunzip.exe", "");
        }
        fs::create_directories(root.file("folder\\pkunzip.exe"));
        fs::create_directories(root.file("empty"));
        saved = fs::current_path().string();
        _chdir(root.file("here").c_str());
    }
    void TearDown() override { _chdir(saved.c_str()); }

    std::string in(const std::string& name) const { return root.file(name); }

    TempDir root;
    std::string saved;
};

TEST_F(ProgramSearchTest, FindsTheFirstFileAlongPath) {
    const std::string first = in("first"), second = in("second");
    struct Row {
        std::string pathText;
        std::string found;
    } rows[] = {
        {first + ";" + second, first + "\\pkunzip.exe"},
        {second + ";" + first, second + "\\pkunzip.exe"},
        {in("folder") + ";" + second, second + "\\pkunzip.exe"},
        {in("empty") + ";;" + second + ";", second + "\\pkunzip.exe"},
        {first + "\\", first + "\\pkunzip.exe"},
        {first + "/", first + "/pkunzip.exe"},
        {in("empty") + ";" + in("folder"), ""},
        {";" + in("empty") + ";", ""},
        {"", ""},
        {".", ".\\pkunzip.exe"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pathText);
        EXPECT_EQ(row.found, findProgramOnPath("pkunzip.exe", row.pathText.c_str()));
    }
    EXPECT_EQ("", findProgramOnPath("pkunzip.exe", nullptr));
}

// talmo.exe started from a command line as cmd.exe hands it over, in a directory of
// archives.
class StartUpCodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string archive = ZipBuilder().add({.name = "README.TXT"}).withCentralDirectory();
        for (const char* name : {"b.zip", "a.zip", "sub\\c.zip", "READ_ME"}) {
            dir.write(name, archive);
        }
        SetFileAttributesA(dir.file("b.zip").c_str(), FILE_ATTRIBUTE_HIDDEN);
    }

    testing::RunResult run(const std::string& arguments) const {
        RunOptions options;
        options.directory = dir.path();
        return testing::runCommandLineCapturing(TALMO_BINARY, "talmo " + arguments, options);
    }

    TempDir dir;
};

TEST_F(StartUpCodeTest, WildcardWordsBecomeFileNames) {
    // The names come in the order the file system lists them.
    EXPECT_EQ("a.zip\r\nb.zip\r\n", run("-z . *.zip").out);
    EXPECT_EQ("sub\\c.zip\r\n", run("-z . sub\\*.zip").out);
    // Left as typed, the pattern "READ*ME" selects README.TXT; expanded, it is "READ_ME".
    EXPECT_EQ("", run("-f READ*ME a.zip").out);
}

TEST_F(StartUpCodeTest, UnmatchedWildcardWordsStayAsTyped) {
    // No file matches, so the pattern word comes as typed and selects the member.
    EXPECT_EQ("README.TXT\r\n", run("-f README*.TXT a.zip").out);
}

// Wine's start-up code, unlike the one of Windows, expands wildcard words even inside quotes.
bool underWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(StartUpCodeTest, QuotedWildcardWordsStayAsTyped) {
    if (underWine()) {
        GTEST_SKIP() << "Wine's start-up code expands quoted wildcard words as well";
    }
    EXPECT_EQ("README.TXT\r\n", run("-f \"READ*ME\" a.zip").out);
    EXPECT_EQ("README.TXT\r\n", run("-f READ*ME\"\" a.zip").out);
}

TEST_F(StartUpCodeTest, QuotesAndBackslashesAsTheRuntimeReadsThem) {
    dir.write("with space.zip", ZipBuilder().add({.name = "m"}).withCentralDirectory());
    EXPECT_EQ("with space.zip\r\n", run("-z . \"with space.zip\"").out);
    EXPECT_EQ("with space.zip\r\n", run("-z . with\" \"space.zip").out);
    EXPECT_EQ("sub\\c.zip\r\n", run("-z . \"sub\\\\\"c.zip").out);
}

TEST_F(StartUpCodeTest, ListingLinesEndInCarriageReturnLineFeed) {
    const auto result = run("-f . a.zip");
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("README.TXT\r\n", result.out);
    EXPECT_EQ("Cannot locate missing\r\n", run("#missing").err);
}

TEST_F(StartUpCodeTest, SlashIsNoSeparatorInTheShortName) {
    EXPECT_EQ("c       .zip:README.TXT\r\n", run("-n . sub\\c.zip").out);
    EXPECT_EQ("sub/c   .zip:README.TXT\r\n", run("-n . sub/c.zip").out);
}

TEST_F(StartUpCodeTest, DriveRelativeArchiveNames) {
    RunOptions options;
    options.directory = "Z:\\";
    const std::string onDrive = dir.path().substr(0, 2);
    options.environment["=" + onDrive] = dir.file("sub");
    const auto result = testing::runCommandLineCapturing(
        TALMO_BINARY, "talmo -n . " + onDrive + "c.zip " + onDrive + "..\\a.zip", options);
    EXPECT_EQ("c       .zip:README.TXT\r\na       .zip:README.TXT\r\n", result.out);
}

// talmo.exe with -u in a directory of its own, the recording stand-in alone on PATH.
class UnpackerRunTest : public ::testing::Test {
  protected:
    // Writes the archive with members of these names and extracts every one into to.
    testing::RunResult extractAll(const std::string& archive,
                                  const std::vector<std::string>& members, const std::string& to) {
        ZipBuilder builder;
        for (const std::string& name : members) {
            builder.add({.name = name});
        }
        dir.write(archive, builder.withCentralDirectory());
        RunOptions options;
        options.directory = dir.path();
        options.environment["PATH"] = unpacker.directory();
        return testing::runTalmo({"-u", to, "^", archive}, options);
    }

    TempDir dir;
    RecordingUnpacker unpacker;
};

TEST_F(UnpackerRunTest, SlashAndDashAreRefusedAndTheOthersExtracted) {
    const auto result = extractAll("opt.zip", {"a.txt", "/o", "-o", "b\\c"}, "out");
    EXPECT_EQ(2, result.status);
    EXPECT_EQ(
        "talmo: not extracting /o: a member name that begins with \"/\" would be read as an "
        "option\n"
        "talmo: not extracting -o: a member name that begins with \"-\" would be read as an "
        "option\n",
        result.err);
    EXPECT_EQ((Runs{{"opt.zip", "a.txt", "out"}, {"opt.zip", "b\\c", "out"}}), unpacker.runs());
}

TEST_F(UnpackerRunTest, BlanksQuotesAndTrailingBackslashesArriveWhole) {
    const std::string to = "C:\\Out Dir\\";
    const auto result = extractAll("my arch.zip", {"say \"hi\".txt", "ends in\\", "x*.txt"}, to);
    EXPECT_EQ("", result.err);
    EXPECT_EQ((Runs{{"my arch.zip", "say \"hi\".txt", to},
                    {"my arch.zip", "ends in\\", to},
                    {"my arch.zip", "x*.txt", to}}),
              unpacker.runs());
}

}  // namespace
}  // namespace talmo
