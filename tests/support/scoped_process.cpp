#include "support/scoped_process.h"

#include <cstdlib>
#include <utility>

namespace talmo::testing {

namespace {

void setVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string variable,
                                                     const std::optional<std::string>& value)
    : name(std::move(variable)) {
    if (const char* current = std::getenv(name.c_str())) {
        saved = current;
    }
    setVariable(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    setVariable(name, saved);
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& directory)
    : saved(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
}

}  // namespace talmo::testing
