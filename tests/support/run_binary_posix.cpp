/*
 * Runs a child by fork and execv with its standard streams tied to files in a temporary directory,
 * so the parent can wait first and read afterwards with no pipe to fill up. The input file is
 * written before the fork because the child opens it at once. A child that fails before the new
 * program starts ends with status 127.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace talmo::testing {

namespace {

void redirect(const std::string& path, int flags, int target) {
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0 || dup2(fd, target) < 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    ::close(fd);
}

[[noreturn]] void execChild(const std::string& path, const std::vector<std::string>& args,
                            const RunOptions& options, const TempDir& io) {
    redirect(io.file("in"), O_RDONLY, 0);
    redirect(io.file("out"), O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(io.file("err"), O_WRONLY | O_CREAT | O_TRUNC, 2);
    // The streams are already open here; a relative program path is looked up later, from the new
    // directory.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        _exit(127);
    }
    // Removed before the loop, so a TALMO given in options still takes effect.
    unsetenv("TALMO");
    for (const auto& [name, value] : options.environment) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

}  // namespace

const char* posixShell() {
    return "/bin/sh";
}

RunResult runProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                              const RunOptions& options) {
    const TempDir io;
    io.write("in", options.input);
    const pid_t child = fork();
    if (child == 0) {
        execChild(path, args, options, io);
    }
    RunResult result;
    int status = 0;
    // A failed fork or a child ended by a signal leaves status at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    result.out = readFile(io.file("out"));
    result.err = readFile(io.file("err"));
    return result;
}

}  // namespace talmo::testing
