/*
 * Swaps the global console's streams for temporary files, reads back what was written, and puts
 * the earlier streams back on destruction. Captures can therefore nest, provided the inner one
 * ends first.
 */
#include "support/captured_console.h"

#include <cstdio>

#include "support/temporary_file.h"

namespace talmo::testing {

namespace {

std::string contentsOf(std::FILE* file) {
    std::fflush(file);
    // The position equals the length because writing goes on at the end; the seek below returns
    // there, so later output is appended.
    const long end = std::ftell(file);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::rewind(file);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    text.resize(got);
    std::fseek(file, 0, SEEK_END);
    return text;
}

}  // namespace

CapturedConsole::CapturedConsole(const std::string& input) : saved(console) {
    console.out = temporaryFile();
    console.err = temporaryFile();
    console.in = temporaryFile();
    std::fwrite(input.data(), 1, input.size(), console.in);
    std::rewind(console.in);
}

CapturedConsole::~CapturedConsole() {
    std::fclose(console.out);
    std::fclose(console.err);
    std::fclose(console.in);
    console = saved;
}

std::string CapturedConsole::out() const {
    return contentsOf(console.out);
}
std::string CapturedConsole::err() const {
    return contentsOf(console.err);
}

}  // namespace talmo::testing
