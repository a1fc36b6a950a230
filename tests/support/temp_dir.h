// A directory of its own for one test, removed with everything in it at the end.
#pragma once

#include <string>

namespace talmo::testing {

class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return root; }
    // The full path of name ("/"-separated) inside the directory, in the system's own
    // separators.
    std::string file(const std::string& name) const;
    // Writes bytes to name (directories created as needed) and gives its full path.
    std::string write(const std::string& name, const std::string& bytes) const;

  private:
    std::string root;
};

// The path with each "/" written as the system's own separator: "\" on Windows, where the
// canonicalizer splits at nothing else.
std::string nativeSeparators(std::string path);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace talmo::testing
