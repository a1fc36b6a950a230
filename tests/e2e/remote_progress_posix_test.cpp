// The progress line of a run over remote archives: on standard error when it is a terminal,
// erased before each message and at the end, so the terminal shows at last what one thread
// writes; standard output and a standard error that is no terminal are left as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/terminal_run_posix.h"
#include "support/test_servers.h"
#include "support/zip_builder.h"

namespace talmo {
namespace {

using testing::runOnTerminal;
using testing::TempDir;
using testing::TerminalRun;
using testing::testServers;
using testing::ZipBuilder;

// What a terminal shows at last of what it received: a carriage return goes back to the
// line's start, other characters overwrite what is there; blanks at a line's end do not show.
std::string screenOf(const std::string& received) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : received) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    std::string screen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        line.erase(line.find_last_not_of(' ') + 1);
        screen += line + (i + 1 < lines.size() ? "\n" : "");
    }
    return screen;
}

// Whether each time text shows, it begins a line or follows the blanks that erased one.
bool beginsOnABlankLine(const std::string& received, const std::string& text) {
    for (std::size_t at = received.find(text); at != std::string::npos;
         at = received.find(text, at + 1)) {
        const bool lineStart = at == 0 || received[at - 1] == '\n';
        const bool erased = at >= 2 && received[at - 1] == '\r' && received[at - 2] == ' ';
        if (!lineStart && !erased) {
            return false;
        }
    }
    return true;
}

// Archives served by the fault server half a second after each request, so that the line is
// drawn again while each is read; one of them missing.
class RemoteProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testServers() == nullptr) {
            return;
        }
        folder = "progress-" + std::to_string(std::random_device{}());
        const std::string served = testServers()->served + "/" + folder;
        std::filesystem::create_directories(served);
        message = "talmo: " + url("missing.zip") + ": cannot open (HTTP 404)\n";
        std::string lines;
        for (int i = 0; i < 3; ++i) {
            // Built by append: GCC 12 falsely warns (-Wrestrict) of a literal + a temporary.
            const std::string name = std::string("a").append(std::to_string(i)) + ".zip";
            const std::string member = std::string("m").append(std::to_string(i)) + ".txt";
            std::filesystem::copy(
                dir.write(name, ZipBuilder().add({.name = member}).withCentralDirectory()),
                served + "/" + name);
            lines += url(name) + "\n";
            members += member + "\n";
            listing += member + "\n";
            if (i == 1) {
                lines += url("missing.zip") + "\n";
                listing += message;
            }
        }
        dir.write("urls.list", lines);
    }
    void TearDown() override {
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(testServers()->served + "/" + folder, ignored);
        }
    }

    std::string url(const std::string& name) const {
        return testServers()->faults + "/counted/" + folder + "/" + folder + "/" + name;
    }

    TempDir dir;
    std::string folder;
    std::string message;
    std::string members;  // standard output's text
    std::string listing;  // what one thread writes, both streams together
};

TEST_F(RemoteProgressTest, LineIsErasedBeforeEachMessageAndAtTheEnd) {
    NEED_TEST_SERVERS();
    for (const char* jobs : {"-j1", "-j8"}) {
        SCOPED_TRACE(jobs);
        // Standard output to a file: untouched; the terminal shows the message alone.
        const TerminalRun errOnly =
            runOnTerminal({jobs, "-f", "txt", "@urls.list"}, dir.path(), dir.file("out"));
        EXPECT_EQ(errOnly.status, 2);
        EXPECT_EQ(testing::readFile(dir.file("out")), members);
        EXPECT_NE(errOnly.shown.find(" archives, "), std::string::npos) << errOnly.shown;
        EXPECT_TRUE(beginsOnABlankLine(errOnly.shown, message)) << errOnly.shown;
        EXPECT_EQ(screenOf(errOnly.shown), message);

        // Both streams on the terminal: each line where one thread writes it.
        const TerminalRun both = runOnTerminal({jobs, "-f", "txt", "@urls.list"}, dir.path());
        EXPECT_EQ(both.status, 2);
        EXPECT_NE(both.shown.find(" fetched, "), std::string::npos) << both.shown;
        EXPECT_TRUE(beginsOnABlankLine(both.shown, message)) << both.shown;
        EXPECT_EQ(screenOf(both.shown), listing);
    }
    // No line on a pipe.
    const testing::RunResult piped =
        testing::runTalmo({"-f", "txt", std::string("@").append(dir.file("urls.list"))});
    EXPECT_EQ(piped.err, message);
    EXPECT_EQ(piped.out, members);
}

}  // namespace
}  // namespace talmo
