// Changes to this process's environment variables for tests.
#pragma once

#include <optional>
#include <string>

namespace talmo::testing {

// Sets the variable to value; nullopt removes it. On Windows an empty value removes it too,
// as the runtime keeps no empty variables.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

}  // namespace talmo::testing
