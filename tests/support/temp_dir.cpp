/*
 * Makes a randomly named directory under the system's temporary one, and builds the paths of files
 * inside it as plain text. Files are written and read in binary mode, so tests see the exact bytes
 * on every platform.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace talmo::testing {

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 names(seed());
    // A taken name makes create_directory return false and leads to another try; other errors
    // throw from it directly.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("talmo-test-" + std::to_string(names()));
        // Making the directory fails when the name is taken, so it is this test's alone.
        if (fs::create_directory(candidate)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            // Set only on success. If the constructor throws, the destructor does not run, so it
            // never sees an empty root.
            root = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
    // Removal is best effort: a file still held open must not make the destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempDir::file(const std::string& name) const {
    // Joined as text: the file system library's conversions change bytes of 128 and up on
    // Windows.
    return nativeSeparators(root + "/" + name);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string full = file(name);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the caller gets the path.
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
}

std::string nativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '/',
                 static_cast<char>(std::filesystem::path::preferred_separator));
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // If the open failed, the first iterator already equals the end one, and the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talmo::testing
