// A stand-in "pkunzip.exe" for the tests: each run appends to the file named like the
// program with ".log" behind it its word count and then its words after its own name, each
// ended by a NUL, as the runtime's start-up code split them.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string log(MAX_PATH, '\0');
    const DWORD length = GetModuleFileNameA(nullptr, log.data(), static_cast<DWORD>(log.size()));
    if (length == 0 || length >= log.size()) {
        return 2;
    }
    log.resize(length);
    log += ".log";
    std::FILE* out = std::fopen(log.c_str(), "ab");
    if (out == nullptr) {
        return 2;
    }
    std::fprintf(out, "%d", argc - 1);
    std::fputc('\0', out);
    for (int i = 1; i < argc; ++i) {
        std::fputs(argv[i], out);
        std::fputc('\0', out);
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
