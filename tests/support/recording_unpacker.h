// A stand-in "pkunzip.exe" that records the argument words of each of its runs.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talmo::testing {

class RecordingUnpacker {
  public:
    // Puts the stand-in into a directory of its own, which holds nothing else (on Windows,
    // nothing but the stand-in's record of its runs).
    RecordingUnpacker();

    // The directory that holds the stand-in, to be put on PATH.
    const std::string& directory() const { return home.path(); }
    // The words after the program's own name, one list per run, in the order of the runs.
    std::vector<std::vector<std::string>> runs() const;

  private:
    TempDir home;
    TempDir records;
    std::string log;  // the file each run appends its words to
};

// Writes an executable shell script at path (POSIX only).
void writeScript(const std::string& path, const std::string& body);

}  // namespace talmo::testing
