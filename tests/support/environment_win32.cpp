/*
 * Passes an absent value as an empty string, which _putenv_s takes as removal.
 */
#include <cstdlib>

#include "support/environment.h"

namespace talmo::testing {

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
    _putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace talmo::testing
