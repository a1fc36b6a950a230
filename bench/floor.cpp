// The least work the listing job can take: step from local header to local header and print
// every member name, with no matching, no formatting and no checks beyond staying inside the
// file. The benchmark measures talmo against it.
//
//   floor [--pread] ARCHIVE|@LIST...
//
// By default each archive is mapped into memory. With --pread each header is read with pread
// into a 16 KiB window, the way talmo reads. An archive whose first entry keeps its sizes in a
// data descriptor cannot be walked by its local headers: its names are taken from the central
// directory instead, which is the least an exact listing of such an archive can read.
// Zip64 sizes are not decoded; an entry that needs them ends the walk.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t DIRECTORY_RECORD_SIZE = 46;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::size_t WINDOW_SIZE = 16 * 1024;
constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
constexpr std::uint32_t NO_SIZE_32 = 0xFFFFFFFF;

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

bool hasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// Names gathered in one large buffer and written with one system call per megabyte.
class Output {
  public:
    Output() { buffer.reserve(CAPACITY); }
    ~Output() { flush(); }

    void line(const unsigned char* name, std::size_t length) {
        if (buffer.size() + length + 1 > CAPACITY) {
            flush();
        }
        buffer.insert(buffer.end(), name, name + length);
        buffer.push_back('\n');
    }

    void flush() {
        for (std::size_t done = 0; done < buffer.size();) {
            const ssize_t wrote = ::write(1, buffer.data() + done, buffer.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        buffer.clear();
    }

  private:
    static constexpr std::size_t CAPACITY = 1 << 20;
    std::vector<unsigned char> buffer;
};

// Reads an archive by position, either from a mapping or through a pread window.
class Source {
  public:
    Source(int descriptor, std::uint64_t length, bool usePread) : fd(descriptor), size(length) {
        if (usePread) {
            window.resize(WINDOW_SIZE);
        } else if (size > 0) {
            void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            map = mapped == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapped);
        }
    }
    ~Source() {
        if (map != nullptr) {
            munmap(const_cast<unsigned char*>(map), size);
        }
    }

    std::uint64_t length() const { return size; }

    // The bytes offset..offset+count, or null when they are not all in the file.
    const unsigned char* at(std::uint64_t offset, std::size_t count) {
        if (offset > size || size - offset < count) {
            return nullptr;
        }
        if (window.empty()) {
            return map == nullptr ? nullptr : map + offset;
        }
        if (offset < windowStart || offset + count > windowStart + windowLength) {
            window.resize(std::max(window.size(), count));
            const ssize_t got = pread(fd, window.data(), window.size(), static_cast<off_t>(offset));
            windowStart = offset;
            windowLength = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (windowLength < count) {
                return nullptr;
            }
        }
        return window.data() + (offset - windowStart);
    }

  private:
    int fd;
    std::uint64_t size;
    const unsigned char* map = nullptr;
    std::vector<unsigned char> window;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

// Prints the names of the central directory's records.
void walkCentralDirectory(Source& source, Output& out) {
    const std::uint64_t size = source.length();
    if (size < END_RECORD_SIZE) {
        return;
    }
    const std::uint64_t tailStart =
        size - std::min<std::uint64_t>(size, END_RECORD_SIZE + MAX_COMMENT);
    const std::size_t tailLength = static_cast<std::size_t>(size - tailStart);
    const unsigned char* tail = source.at(tailStart, tailLength);
    if (tail == nullptr) {
        return;
    }
    std::size_t end = tailLength - END_RECORD_SIZE + 1;
    while (end-- > 0 && !hasSignature(tail + end, 5, 6)) {
    }
    if (end == static_cast<std::size_t>(-1)) {
        return;
    }
    const std::uint64_t directorySize = le32(tail + end + 12);
    std::uint64_t at = le32(tail + end + 16);
    const unsigned char* directory = source.at(at, static_cast<std::size_t>(directorySize));
    if (directory == nullptr) {
        return;
    }
    for (std::size_t offset = 0; offset + DIRECTORY_RECORD_SIZE <= directorySize;) {
        const unsigned char* record = directory + offset;
        if (!hasSignature(record, 1, 2)) {
            return;
        }
        const std::size_t nameLength = le16(record + 28);
        if (offset + DIRECTORY_RECORD_SIZE + nameLength > directorySize) {
            return;
        }
        out.line(record + DIRECTORY_RECORD_SIZE, nameLength);
        offset += DIRECTORY_RECORD_SIZE + nameLength + le16(record + 30) + le16(record + 32);
    }
}

void walkLocalHeaders(Source& source, Output& out) {
    std::uint64_t position = 0;
    for (bool first = true;; first = false) {
        const unsigned char* header = source.at(position, LOCAL_HEADER_SIZE);
        if (header == nullptr || !hasSignature(header, 3, 4)) {
            return;
        }
        if (le16(header + 6) & FLAG_DATA_DESCRIPTOR) {
            if (first) {
                walkCentralDirectory(source, out);
            }
            return;
        }
        const std::uint32_t compressedSize = le32(header + 18);
        const std::size_t nameLength = le16(header + 26);
        const std::size_t extraLength = le16(header + 28);
        if (compressedSize == NO_SIZE_32) {
            return;
        }
        const unsigned char* name = source.at(position + LOCAL_HEADER_SIZE, nameLength);
        if (name == nullptr) {
            return;
        }
        out.line(name, nameLength);
        position += LOCAL_HEADER_SIZE + nameLength + extraLength + compressedSize;
    }
}

void walkArchive(const std::string& path, bool usePread, Output& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        Source source(fd, static_cast<std::uint64_t>(status.st_size), usePread);
        walkLocalHeaders(source, out);
    }
    close(fd);
}

void walkListed(const char* listPath, bool usePread, Output& out) {
    std::FILE* list = std::fopen(listPath, "r");
    if (list == nullptr) {
        return;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        walkArchive(line, usePread, out);
    }
    std::fclose(list);
}

}  // namespace

int main(int argc, char** argv) {
    Output out;
    bool usePread = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pread") == 0) {
            usePread = true;
        } else if (argv[i][0] == '@') {
            walkListed(argv[i] + 1, usePread, out);
        } else {
            walkArchive(argv[i], usePread, out);
        }
    }
    return 0;
}
