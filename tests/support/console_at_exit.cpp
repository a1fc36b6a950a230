#include "support/console_at_exit.h"

#include <cstdio>
#include <cstdlib>

#include "support/captured_console.h"

namespace talmo::testing {

namespace {

// Kept reachable until the end so that the leak checker stays quiet in the child.
CapturedConsole* capturedUntilExit = nullptr;

void reportCapturedConsole() {
    const std::string report = consoleAtExit(capturedUntilExit->out(), capturedUntilExit->err());
    std::fwrite(report.data(), 1, report.size(), stderr);
}

}  // namespace

void captureConsoleAtExit() {
    capturedUntilExit = new CapturedConsole();
    std::atexit(reportCapturedConsole);
}

std::string consoleAtExit(const std::string& out, const std::string& err) {
    return "[standard output]\n" + out + "[standard error]\n" + err;
}

}  // namespace talmo::testing
