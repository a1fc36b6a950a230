/*
 * Each guard saves the old state before changing it and restores it in its destructor, so nested
 * guards unwind correctly.
 */
#include "support/scoped_process.h"

#include <cstdlib>
#include <utility>

#include "support/environment.h"

namespace talmo::testing {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string variable,
                                                     const std::optional<std::string>& value)
    : name(std::move(variable)) {
    // For an unset variable saved stays nullopt, so the destructor removes it again instead of
    // leaving it empty.
    if (const char* current = std::getenv(name.c_str())) {
        saved = current;
    }
    setEnvironmentVariable(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    setEnvironmentVariable(name, saved);
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& directory)
    : saved(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    // With an error_code a failure does not throw, which in a destructor would end the program.
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
}

}  // namespace talmo::testing
