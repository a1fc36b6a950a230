/*
 * Changes variables through POSIX setenv and unsetenv; an empty value leaves the variable set.
 */
#include <cstdlib>

#include "support/environment.h"

namespace talmo::testing {

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        // The 1 replaces an existing value.
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace talmo::testing
