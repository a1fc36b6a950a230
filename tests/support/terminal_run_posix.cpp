/*
 * Forks a child onto a new pseudo-terminal, where it becomes the talmo binary, while the parent
 * types the input, gathers what the terminal receives and then collects the exit status. When the
 * fork fails the result keeps its status of -1.
 */
#include "support/terminal_run_posix.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace talmo::testing {

TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& directory,
                          const std::string& outputFile, const std::string& input) {
    termios mode{};
    cfmakeraw(&mode);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, &mode, nullptr);
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) {
            _exit(127);
        }
        // Only standard output moves to the file; standard input and error stay on the terminal.
        if (!outputFile.empty() && !freopen(outputFile.c_str(), "w", stdout)) {
            _exit(127);
        }
        unsetenv("TALMO");
        std::vector<char*> argv{const_cast<char*>(TALMO_BINARY)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(TALMO_BINARY, argv.data());
        // Reached only when execv fails. _exit leaves the stdio buffers copied from the test
        // process unflushed.
        _exit(127);
    }
    TerminalRun run;
    if (child < 0) {
        return run;
    }
    if (write(terminal, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        return run;
    }
    // Reading ends with EIO once the program has ended and closed its side.
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            run.shown.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(terminal);
    int status = 0;
    // Waiting comes after the reading, since a child blocked on a full terminal could not end.
    // Death by a signal leaves -1.
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

}  // namespace talmo::testing
