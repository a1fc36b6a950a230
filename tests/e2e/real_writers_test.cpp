// Archives written at test time by real writers (Info-ZIP zip, Python's zipfile, jar), listed
// by the built binary and compared with zipinfo's view of the same archives, and the listing
// from the central directory alone (-c) with the walk of the local headers.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::RunResult;
using testing::TempDir;

using testing::runShell;

// Whether the program is found along PATH.
bool hasProgram(const std::string& name) {
    return runShell("command -v " + name + " >/dev/null").status == 0;
}

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// One member as zipinfo reports it from the central directory.
struct Member {
    std::string name;
    std::string size;  // uncompressed, in plain decimal
    std::string date;  // "dd/Mon/yyyy"
    std::string time;  // "hh:mm:ss"
};

// The text behind label on a line of zipinfo -v, spaces in front taken off; empty when the
// line does not begin with the label.
std::string valueAfter(const std::string& line, const std::string& label) {
    if (line.compare(0, label.size(), label) != 0) {
        return "";
    }
    return line.substr(std::min(line.find_first_not_of(' ', label.size()), line.size()));
}

// "2026 Dec 2 01:19:08" as the listing shows it.
void takeDosDate(const std::string& value, Member& member) {
    std::istringstream in(value);
    std::string year, month, day;
    in >> year >> month >> day >> member.time;
    member.date = (day.size() == 1 ? "0" + day : day) + "/" + month + "/" + year;
}

const char* const sizeLabel = "  uncompressed size:";
const char* const dateLabel = "  file last modified on (DOS date/time):";

// zipinfo's members in directory order: names from -1 (one per line, exactly as stored),
// sizes and DOS dates from the labelled lines of -v, which stay put across versions. shown
// receives the lines of -v that hold the text also, when it is not empty.
std::vector<Member> zipinfoMembers(const std::string& archive, const std::string& also,
                                   std::string& shown) {
    std::vector<Member> members;
    for (const std::string& name : linesOf(runShell("zipinfo -1 '" + archive + "'").out)) {
        members.push_back({name, "", "", ""});
    }
    // Only the lines wanted reach the test: an archive of many members has millions.
    std::string wanted = std::string(" -e '") + sizeLabel + "' -e '" + dateLabel + "'";
    if (!also.empty()) {
        wanted += " -e '" + also + "'";
    }
    shown = runShell("zipinfo -v '" + archive + "' | grep -F" + wanted).out;
    std::size_t sized = 0;
    std::size_t dated = 0;
    for (const std::string& line : linesOf(shown)) {
        const std::string size = valueAfter(line, sizeLabel);
        const std::string date = valueAfter(line, dateLabel);
        if (!size.empty() && sized < members.size()) {
            members[sized++].size = size.substr(0, size.find(' '));
        }
        if (!date.empty() && dated < members.size()) {
            takeDosDate(date, members[dated++]);
        }
    }
    EXPECT_EQ(sized, members.size());
    EXPECT_EQ(dated, members.size());
    return members;
}

// Decimal digits with a "," between groups of three, as the listing shows sizes.
std::string grouped(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// The text filled with spaces to width, on the right when left-aligned.
std::string padded(const std::string& text, std::size_t width, bool left) {
    const std::string fill(text.size() < width ? width - text.size() : 0, ' ');
    return left ? text + fill : fill + text;
}

// The -fv lines of the members: "%-12s %12s  %s  %s".
std::string verboseListing(const std::vector<Member>& members) {
    std::string text;
    for (const Member& m : members) {
        text += padded(m.name, 12, true) + " " + padded(grouped(m.size), 12, false) + "  " +
                m.date + "  " + m.time + "\n";
    }
    return text;
}

// The -f lines of the members: one name per line.
std::string nameListing(const std::vector<Member>& members) {
    std::string text;
    for (const Member& m : members) {
        text += m.name + "\n";
    }
    return text;
}

// Writes to the archive named by its argument, or to standard output (a pipe, which cannot
// seek back, so every member gets a data descriptor) for "-".
const char* const membersScript = R"(import sys, zipfile
target = sys.stdout.buffer if sys.argv[1] == "-" else sys.argv[1]
with zipfile.ZipFile(target, "w") as z:
    z.comment = b"written by zipfile"
    z.writestr("stored.txt", "stored " * 100, compress_type=zipfile.ZIP_STORED)
    z.writestr("deflated.txt", "deflated " * 1000, compress_type=zipfile.ZIP_DEFLATED)
    with z.open("zip64.bin", "w", force_zip64=True) as f:
        f.write(b"z" * 70000)
    z.writestr("folder/", "")
    with z.open("empty.txt", "w"):
        pass
)";

// More members than the end record can count: the count stands in the Zip64 end record.
const char* const manyMembersScript = R"(import sys, zipfile
with zipfile.ZipFile(sys.stdout.buffer, "w") as z:
    for i in range(65600):
        with z.open("m%05d" % i, "w") as f:
            f.write(b"x" * (i % 7))
)";

const std::string longDirectory = "tree/" + std::string(60, 'd') + "/" + std::string(50, 'e');

struct WriterCase {
    const char* title;
    const char* command;  // run by /bin/sh in the corpus directory
    const char* archive;
    std::size_t members;
    const char* zipinfoShows = "";  // in zipinfo -v: the layout this case stands for
    const char* program = "";       // a writer that may be missing
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.title;
}

const char* const descriptors = "extended local header:                          yes";
const char* const zip64Sizes = "ID 0x0001 (PKWARE 64-bit sizes)";
// Python records Zip64 sizes in the local header alone; the directory shows the version.
const char* const zip64Version = "minimum software version required to extract:   4.5";

const WriterCase writerCases[] = {
    {"InfoZipTree", "zip -qr tree.zip tree", "tree.zip", 6},
    {"InfoZipStandardInput", "printf data | zip -q stdin.zip -", "stdin.zip", 1},
    {"InfoZipToAPipe", "zip -qr - tree | cat > piped.zip", "piped.zip", 6, descriptors},
    {"InfoZipForcedZip64", "zip -qr -fz zip64.zip tree", "zip64.zip", 6, zip64Sizes},
    {"InfoZipForcedZip64ToAPipe", "zip -qr -fz - tree | cat > zip64-piped.zip", "zip64-piped.zip",
     6, descriptors},
    {"InfoZipStandardInputForcedZip64ToAPipe", "seq 1 20000 | zip -q -fz - - | cat > seq.zip",
     "seq.zip", 1, zip64Sizes},
    {"PythonToAFile", "python3 members.py python.zip", "python.zip", 5, zip64Version},
    {"PythonToAPipe", "python3 members.py - | cat > python-piped.zip", "python-piped.zip", 5,
     descriptors},
    {"PythonManyMembersToAPipe", "python3 many.py | cat > many.zip", "many.zip", 65600,
     descriptors},
    {"Zipapp", "python3 -m zipapp app -p '/usr/bin/env python3' -o app.pyz", "app.pyz", 2,
     "offset of local header from start of archive:   23"},
    {"ZipAdjustedSelfExtractor",
     "zip -qr t.zip tree && cat stub t.zip > sfx.exe && zip -qA sfx.exe", "sfx.exe", 6,
     "offset of local header from start of archive:   4096"},
    {"ZipAdjustedSelfExtractorAsBin",
     "zip -qr t.zip tree && cat stub t.zip > sfx.bin && zip -qA sfx.bin", "sfx.bin", 6,
     "offset of local header from start of archive:   4096"},
    {"Jar", "jar cf tree.jar tree", "tree.jar", 8, descriptors, "jar"},
    {"JarBehindALaunchScript",
     "jar cf t.jar tree && { printf '#!/bin/sh\\nexec java -jar \"$0\"\\n'; cat t.jar; } > "
     "tree.run",
     "tree.run", 8, descriptors, "jar"},
};

class RealWriterTest : public ::testing::TestWithParam<WriterCase> {
  protected:
    // The writers' input: a tree with an empty directory and a path of over 100 bytes, a
    // zipapp's sources, a self-extractor's program stub, the Python writers.
    void SetUp() override {
        corpus.write("tree/a.txt", "hello\n");
        corpus.write(longDirectory + "/numbers.txt", std::string(3000, '7'));
        std::filesystem::create_directories(corpus.file("tree/empty"));
        corpus.write("app/__main__.py", "print('hi')\n");
        corpus.write("app/mod.py", "x = 1\n");
        corpus.write("stub", "MZ" + std::string(4094, '\0'));
        corpus.write("members.py", membersScript);
        corpus.write("many.py", manyMembersScript);
    }

    TempDir corpus;
};

TEST_P(RealWriterTest, ListsWhatZipinfoLists) {
    const WriterCase& c = GetParam();
    if (testing::posixShell() == nullptr) {
        GTEST_SKIP() << "the writers and zipinfo run under a POSIX shell";
    }
    if (*c.program != '\0' && !hasProgram(c.program)) {
        GTEST_SKIP() << c.program << " is not installed; install a JDK to run this case";
    }
    const RunResult written = runShell(c.command, corpus.path());
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string archive = corpus.file(c.archive);
    std::string shown;
    const std::vector<Member> members = zipinfoMembers(archive, c.zipinfoShows, shown);
    ASSERT_EQ(members.size(), c.members);
    EXPECT_NE(shown.find(c.zipinfoShows), std::string::npos)
        << "zipinfo shows no " << c.zipinfoShows;

    const RunResult names = testing::runTalmo({"-f", "$", archive});
    EXPECT_EQ(names.status, 0);
    EXPECT_EQ(names.err, "") << "a sound archive gives no message";
    EXPECT_EQ(names.out, nameListing(members));
    const RunResult sized = testing::runTalmo({"-fv", "$", archive});
    EXPECT_EQ(sized.status, 0);
    EXPECT_EQ(sized.out, verboseListing(members));

    // These writers' directories agree with their local headers: -c lists the same bytes.
    for (const auto& [options, walked] : {std::pair{"-fc", names}, std::pair{"-fvc", sized}}) {
        SCOPED_TRACE(options);
        const RunResult recorded = testing::runTalmo({options, "$", archive});
        EXPECT_EQ(recorded.status, 0);
        EXPECT_EQ(recorded.out, walked.out);
        EXPECT_EQ(recorded.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RealWriterTest, ::testing::ValuesIn(writerCases),
                         [](const auto& row) { return std::string(row.param.title); });

}  // namespace
}  // namespace talmo
