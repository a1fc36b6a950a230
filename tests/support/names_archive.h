// The archive that the end-to-end groups of -C, -E, -p and -0 search, and how they run talmo
// on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_unpacker.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace talmo::testing {

// A run's words before the archive, and what it lists.
struct ListedCase {
    std::vector<std::string> args;
    std::string out;
};

// "names.zip", in a directory of its own, holds these members in this order, each of 5 bytes
// from 17 May 2024, 12:34:56:
//   README.md, docs/Readme.txt, src/readme.c, src/Main.java, img/PHOTO.JPG, img/photo.jpg,
//   _build/x.txt, list,of,names.txt, caf\x82.txt (CP437 e acute), caf\xC3\xA9.txt (UTF-8),
//   two\nlines.txt
// talmo runs in that directory with the recording unpacker alone on PATH.
class NamesArchiveTest : public ::testing::Test {
  protected:
    NamesArchiveTest();

    // Runs talmo with the words, then "names.zip" when withArchive.
    RunResult run(std::vector<std::string> args, const std::string& input = "",
                  bool withArchive = true) const;
    // The same with TALMO set to letters.
    RunResult runWithTalmo(const std::string& letters, std::vector<std::string> args) const;
    // Runs each case on names.zip: the listing, nothing on standard error, and status 0, or 1
    // when nothing is listed.
    void expectListings(const std::vector<ListedCase>& cases) const;
    // The words of each run of the unpacker so far.
    std::vector<std::vector<std::string>> unpackerRuns() const { return unpacker.runs(); }

    TempDir dir;

  private:
    RunResult runIn(std::vector<std::string> args, RunOptions options, bool withArchive) const;

    RecordingUnpacker unpacker;
};

}  // namespace talmo::testing
