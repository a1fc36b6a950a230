// Changes to the state of the test process itself (environment, working directory), undone
// at the end of one test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talmo::testing {

class ScopedEnvironmentVariable {
  public:
    // Sets name to value for the lifetime of the guard; nullopt removes it.
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    ~ScopedEnvironmentVariable();

  private:
    std::string name;
    std::optional<std::string> saved;
};

class ScopedWorkingDirectory {
  public:
    // Makes directory the working directory for the lifetime of the guard.
    explicit ScopedWorkingDirectory(const std::string& directory);
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
    ~ScopedWorkingDirectory();

  private:
    std::filesystem::path saved;
};

}  // namespace talmo::testing
