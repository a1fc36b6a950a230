/*
 * Swaps the global platformQueries for two functions that answer from the variables below, and
 * puts the old queries back at the end. Those variables are shared by all guards and are not
 * restored, so guards must not overlap.
 */
#include "support/scoped_platform.h"

#include <utility>

namespace talmo::testing {

namespace {

int fakeDrive = 2;
std::map<char, std::string> fakeDirectories;
int directoryQueryCount = 0;

int fakeCurrentDrive() {
    return fakeDrive;
}

int fakeCurrentDirectory(int drive, std::string& out) {
    // Counted before the lookup, so failed queries count too.
    ++directoryQueryCount;
    // Here drives count from 1, unlike fakeDrive: 3 gives 'C'.
    const auto found = fakeDirectories.find(static_cast<char>('A' + drive - 1));
    if (found == fakeDirectories.end()) {
        return 15;
    }
    out = "\\" + found->second + "\\";
    return 0;
}

}  // namespace

ScopedDrives::ScopedDrives(int currentDrive, std::map<char, std::string> directories)
    : saved(platformQueries) {
    fakeDrive = currentDrive;
    fakeDirectories = std::move(directories);
    directoryQueryCount = 0;
    platformQueries = {fakeCurrentDrive, fakeCurrentDirectory};
}

int ScopedDrives::directoryQueries() const {
    return directoryQueryCount;
}

ScopedDrives::~ScopedDrives() {
    platformQueries = saved;
}

}  // namespace talmo::testing
