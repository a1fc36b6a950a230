/*
 * Reads the servers' settings from the environment once and keeps the answer for the whole
 * process, while the CI flag is read anew at each call.
 */
#include "support/test_servers.h"

#include <cstdlib>

namespace talmo::testing {

const TestServers* testServers() {
    // One unset or empty variable of the five gives null, and that null is kept too.
    static const TestServers* servers = []() -> const TestServers* {
        const char* names[] = {"TALMO_TEST_HTTP", "TALMO_TEST_HTTPS", "TALMO_TEST_FAULTS",
                               "TALMO_TEST_SERVED", "TALMO_TEST_CA"};
        std::string values[5];
        for (int i = 0; i < 5; ++i) {
            const char* value = std::getenv(names[i]);
            if (value == nullptr || value[0] == '\0') {
                return nullptr;
            }
            values[i] = value;
        }
        return new TestServers{values[0], values[1], values[2], values[3], values[4]};
    }();
    return servers;
}

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

}  // namespace talmo::testing
