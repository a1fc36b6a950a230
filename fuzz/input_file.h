// What the archive fuzz targets share: the listings and messages of their searches thrown
// away, and each input held in a file in memory as well, reached by a path as InputFile needs
// one, so that it is read from a file as a run reads it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/byte_source.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace fuzzing {

// Sends what the searches write on both streams to /dev/null.
inline void discardConsole() {
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) {
        std::abort();
    }
    talmo::console.out = sink;
    talmo::console.err = sink;
}

class InputInAFile {
  public:
    explicit InputInAFile(const char* name) : descriptor(memfd_create(name, 0)) {
        if (descriptor < 0) {
            std::abort();
        }
        path = "/proc/self/fd/" + std::to_string(descriptor);
    }

    // Hands the input's bytes to search as a file source and then as a memory source.
    template <typename Search>
    void searchBothWays(const std::uint8_t* data, std::size_t size, Search search) {
        talmo::InputFile file;
        if (ftruncate(descriptor, 0) != 0 ||
            pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size) ||
            !file.open(path).opened()) {
            std::abort();
        }
        talmo::FileSource inFile(file);
        search(inFile);
        talmo::MemorySource inMemory(data, size);
        search(inMemory);
    }

  private:
    int descriptor;
    std::string path;
};

}  // namespace fuzzing
