/*
 * Starts a child with CreateProcess, its standard streams tied to files in a temporary directory
 * that are read back once it has ended. runProgramCapturing builds a command line from its words
 * and hands it to runCommandLineCapturing, which returns the output bytes as written; only the
 * former then turns CR LF into LF. The child's environment is rebuilt for each run, so this
 * process's own is left unchanged.
 */
#include <windows.h>

#include <cctype>
#include <cstring>
#include <map>

#include "platform/command_line_win32.h"
#include "support/run_binary.h"
#include "support/run_binary_win32.h"
#include "support/temp_dir.h"

namespace talmo::testing {

namespace {

// A handle to the file at path that the child inherits.
HANDLE inheritedHandle(const std::string& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable; without it the child could not use its standard streams.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A variable's name in the form Windows compares names: without regard to case. Names of
// the per-drive directories ("=C:") begin with "=".
std::string nameKey(const std::string& entry) {
    // The search starts at 1 so that a leading "=" stays in the name: "=C:=C:\work" gives "=C:".
    // Text with no further "=" is kept whole, so bare names from options can pass through here
    // too.
    std::string key = entry.substr(0, entry.find('=', 1));
    for (char& c : key) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

// This process's environment with TALMO removed and the run's changes made, as the block
// of NUL-ended entries that CreateProcess takes.
std::string environmentBlock(const RunOptions& options) {
    std::map<std::string, std::string> entries;
    char* strings = GetEnvironmentStringsA();
    // The block is a run of NUL-ended strings closed by an empty one; each step skips one string
    // and its NUL.
    for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        entries[nameKey(entry)] = entry;
    }
    FreeEnvironmentStringsA(strings);
    entries.erase("TALMO");
    for (const auto& [name, value] : options.environment) {
        // Erased by key, so a change to "Path" replaces an inherited "PATH" instead of standing
        // beside it; with nullopt the entry just stays gone.
        entries.erase(nameKey(name));
        if (value) {
            entries[nameKey(name)] = name + "=" + *value;
        }
    }
    std::string block;
    // The map yields entries sorted by upper-case name, the order Windows expects in an
    // environment block.
    for (const auto& [key, entry] : entries) {
        block += entry;
        block += '\0';
    }
    // This NUL follows the last entry's own, and the pair ends the block.
    block += '\0';
    return block;
}

// The text as a reader in text mode sees it: each CR LF a line end.
std::string withoutCarriageReturns(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR is dropped only directly before LF: "a\r\r\nb" becomes "a\r\nb", and a CR as the
        // last byte stays.
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace

const char* posixShell() {
    return nullptr;
}

RunResult runCommandLineCapturing(const std::string& path, const std::string& commandLine,
                                  const RunOptions& options) {
    const TempDir io;
    io.write("in", options.input);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritedHandle(io.file("in"), GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritedHandle(io.file("out"), GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritedHandle(io.file("err"), GENERIC_WRITE, CREATE_ALWAYS);
    // CreateProcess takes a writable command line, so it gets a copy.
    std::string line = commandLine;
    std::string environment = environmentBlock(options);
    const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
    PROCESS_INFORMATION process{};
    RunResult result;
    // TRUE passes the inheritable handles on; flags of 0 mean the environment is read as an ANSI
    // block, as built above.
    if (CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                       directory, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) {
            result.status = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The files were opened without FILE_SHARE_DELETE, so these handles must be closed before io's
    // destructor can remove them.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        CloseHandle(handle);
    }
    result.out = readFile(io.file("out"));
    result.err = readFile(io.file("err"));
    return result;
}

RunResult runProgramCapturing(const std::string& path, const std::vector<std::string>& args,
                              const RunOptions& options) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    RunResult result = runCommandLineCapturing(path, commandLineOf(words), options);
    result.out = withoutCarriageReturns(result.out);
    result.err = withoutCarriageReturns(result.err);
    return result;
}

}  // namespace talmo::testing
