/*
 * Runs Python scripts that write their result to a file, and returns that file's bytes. The
 * deflate helpers build on each other: deflatedBytes stores its input as "plain", deflatedByPython
 * wraps an expression in a zlib script, and writtenByPython runs it.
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
    // EXPECT_FALSE records the failure but does not stop the function, so it has to return here
    // itself.
    if (python.empty()) {
        return {};
    }
    const std::string output = directory.file("written-by-python");
    // With -c, sys.argv[0] is "-c" and the output path becomes sys.argv[1]; an empty word is left
    // out, so there is then no sys.argv[2].
    std::vector<std::string> args = {"-c", script, output};
    if (!word.empty()) {
        args.push_back(word);
    }
    const RunResult result = runProgramCapturing(python, args);
    EXPECT_EQ(0, result.status) << result.err;
    return readFile(output);
}

std::string deflatedByPython(const TempDir& directory, const std::string& pythonBytes) {
    // The window size of -15 makes zlib write raw deflate data without header or trailer.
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
    directory.write("plain", plain);
    return deflatedByPython(directory, "open(sys.argv[2], 'rb').read()");
}

}  // namespace talmo::testing
