/*
 * Installs a shell script as pkunzip.exe that appends its arguments to a log kept in a separate
 * directory.
 */
#include "support/recording_unpacker.h"

#include <filesystem>
#include <fstream>

namespace talmo::testing {

namespace {

// A shell script that appends each run's words to the log.
std::string recorderScript(const std::string& log) {
    // A run with the words -x and a.zip appends "2", "-x" and "a.zip", each followed by a NUL.
    return "for word in \"$#\" \"$@\"; do printf '%s\\0' \"$word\"; done >> '" + log + "'\n";
}

}  // namespace

RecordingUnpacker::RecordingUnpacker() : log(records.file("log")) {
    writeScript(home.file("pkunzip.exe"), recorderScript(log));
}

void writeScript(const std::string& path, const std::string& body) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    { std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body; }
    // The stream was a temporary and is closed by now; without execute permission the script could
    // not be started by name.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace talmo::testing
