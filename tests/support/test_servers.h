// The servers that the tests of remote archives read from, on loopback: nginx over HTTP and
// HTTPS, and the fault server of tests/support. tests/support/start-test-servers starts them
// and gives their addresses in TALMO_TEST_HTTP, TALMO_TEST_HTTPS, TALMO_TEST_FAULTS, the
// directory they serve in TALMO_TEST_SERVED and the HTTPS certificate in TALMO_TEST_CA.
// Without them the tests are skipped, except under CI, where they must run.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace talmo::testing {

#ifdef TALMO_HAVE_CURL
inline constexpr bool builtWithCurl = true;
#else
inline constexpr bool builtWithCurl = false;
#endif

struct TestServers {
    std::string http;
    std::string https;
    std::string faults;
    std::string served;
    std::string ca;
};

// The servers the environment names, or null when it names none.
const TestServers* testServers();

// Whether the tests run under CI (CI=true), where no test of remote archives may be skipped.
bool underCi();

}  // namespace talmo::testing

// Skips the test when there are no servers to read from, or fails it under CI.
#define NEED_TEST_SERVERS()                                                                    \
    do {                                                                                       \
        if (!::talmo::testing::builtWithCurl) {                                                \
            GTEST_SKIP() << "built without libcurl";                                           \
        }                                                                                      \
        if (::talmo::testing::testServers() == nullptr) {                                      \
            if (::talmo::testing::underCi()) {                                                 \
                FAIL() << "CI=true but TALMO_TEST_HTTP and the others are not set: start the " \
                          "servers with tests/support/start-test-servers";                     \
            }                                                                                  \
            GTEST_SKIP() << "no test servers: run eval \"$(tests/support/start-test-servers "  \
                            "DIR)\" first";                                                    \
        }                                                                                      \
    } while (false)
