// Bytes that Python writes at test time: raw deflate data from its zlib, archives from its
// zipfile.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace talmo::testing {

// Runs the Python script in directory with the words given; the script writes its result to
// the file that sys.argv[1] names. The bytes it wrote; empty, and the test fails, when
// python3 is missing or the script failed.
std::string writtenByPython(const TempDir& directory, const std::string& script,
                            const std::string& word = "");

// The raw deflate data (no zlib header or trailer, as ZIP method 8 holds it) that Python's
// zlib writes at level 9 for the bytes that pythonBytes, a Python expression, gives; in it,
// sys.argv[2] names the file "plain" of the directory.
std::string deflatedByPython(const TempDir& directory, const std::string& pythonBytes);
// The raw deflate data of the plain bytes.
std::string deflatedBytes(const TempDir& directory, const std::string& plain);

// One member of an archive that Python's zipfile writes: a file of these bytes, or a symbolic
// link to the path that they hold.
struct PythonMember {
    std::string name;
    std::string bytes;
    bool symbolicLink = false;
};

// The archive that Python's zipfile writes of the members in their order, each made on Unix
// (a link with mode 120777, as zip -y stores one; a file with mode 100644), stored.
std::string zipfileArchive(const TempDir& directory, const std::vector<PythonMember>& members);

}  // namespace talmo::testing
