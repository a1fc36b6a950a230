// Puts a drive table of the test's own in place of the system queries for one test.
#pragma once

#include <map>
#include <string>

#include "platform/platform.h"

namespace talmo::testing {

class ScopedDrives {
  public:
    // currentDrive counted from 0 (2 = C); directories maps a drive letter to its current
    // directory in system form ("TOOLS\ZIP", "" for the root). Other drives fail.
    ScopedDrives(int currentDrive, std::map<char, std::string> directories);
    ScopedDrives(const ScopedDrives&) = delete;
    ScopedDrives& operator=(const ScopedDrives&) = delete;
    ~ScopedDrives();

    // How many times a current directory was asked for since the table was put in place.
    int directoryQueries() const;

  private:
    PlatformQueries saved;
};

}  // namespace talmo::testing
