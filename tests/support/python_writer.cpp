/*
 * Produces test data by running short Python scripts. deflatedByPython and zipfileArchive each
 * build a script as text and pass it to writtenByPython, which runs it and reads back the file it
 * wrote; deflatedBytes first stores its input in a file for the script to read. File names in the
 * directory are fixed, so a later call replaces the files of an earlier one.
 */
#include "support/python_writer.h"

#include <gtest/gtest.h>

#include "support/info_zip.h"
#include "support/run_binary.h"

namespace talmo::testing {

std::string writtenByPython(const TempDir& directory, const std::string& script,
                            const std::string& word) {
    const std::string python = programOnTestPath("python3");
    EXPECT_FALSE(python.empty()) << "python3 writes the test data";
    // EXPECT_FALSE records the failure but does not leave the function, and ASSERT_FALSE cannot be
    // used in one that returns a value.
    if (python.empty()) {
        return {};
    }
    const std::string output = directory.file("written-by-python");
    // With -c, sys.argv[0] is "-c" itself, so output becomes sys.argv[1] and word, when given,
    // sys.argv[2].
    std::vector<std::string> args = {"-c", script, output};
    if (!word.empty()) {
        args.push_back(word);
    }
    const RunResult result = runProgramCapturing(python, args);
    EXPECT_EQ(0, result.status) << result.err;
    return readFile(output);
}

std::string deflatedByPython(const TempDir& directory, const std::string& pythonBytes) {
    // The negative window size -15 makes zlib leave out its header and trailer. flush() must
    // follow compress(), as it writes the data still held back and ends the stream.
    const std::string script =
        "import sys, zlib\n"
        "writer = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "data = " +
        pythonBytes +
        "\n"
        "open(sys.argv[1], 'wb').write(writer.compress(data) + writer.flush())\n";
    return writtenByPython(directory, script, directory.file("plain"));
}

std::string deflatedBytes(const TempDir& directory, const std::string& plain) {
    // The file must exist before the script runs, because its expression opens sys.argv[2].
    directory.write("plain", plain);
    return deflatedByPython(directory, "open(sys.argv[2], 'rb').read()");
}

namespace {

// The bytes as a Python bytes literal.
std::string pythonBytesLiteral(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string literal = "b'";
    for (const char c : bytes) {
        // A plain char may be negative, which would give a negative index into digits. Byte 0xE9
        // gives 14 and 9, so "\xe9"; escaping each byte keeps quotes and newlines from breaking
        // the literal.
        const auto byte = static_cast<unsigned char>(c);
        literal += "\\x";
        literal += digits[byte >> 4];
        literal += digits[byte & 15];
    }
    return literal + "'";
}

}  // namespace

// Needs at least one member, or the with block has no body and Python rejects the script. Names
// must be valid UTF-8 for decode().
std::string zipfileArchive(const TempDir& directory, const std::vector<PythonMember>& members) {
    std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as archive:\n";
    for (const PythonMember& member : members) {
        script += "    info = zipfile.ZipInfo(" + pythonBytesLiteral(member.name) +
                  ".decode())\n"
                  "    info.create_system = 3\n"
                  "    info.external_attr = " +
                  std::string(member.symbolicLink ? "0o120777" : "0o100644") +
                  " << 16\n"
                  "    archive.writestr(info, " +
                  pythonBytesLiteral(member.bytes) + ")\n";
    }
    return writtenByPython(directory, script);
}

}  // namespace talmo::testing
