// The least work the listing job can take: step from local header to local header and print
// every member name, with no matching, no formatting and no checks beyond staying inside the
// file. The benchmark measures talmo against it.
//
//   floor [--pread] [--local-headers] ARCHIVE|@LIST...
//
// By default each archive is mapped into memory. With --pread the headers are read with pread:
// a large window where they lie close together, a small one at each header behind a jump over
// member data, as talmo reads.
//
// An archive whose first entry keeps its sizes in a data descriptor cannot be walked by its
// local headers alone. By default its names are taken from the central directory, the least
// an exact listing of such an archive can read. With --local-headers the local headers are
// walked all the same, each step taken from the directory's record of the entry, as talmo
// walks them; that shows what reading the local headers costs on top of the directory.
// Zip64 sizes are not decoded; an entry that needs them ends the walk.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t DIRECTORY_RECORD_SIZE = 46;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::size_t LARGE_WINDOW = 128 * 1024;
constexpr std::size_t SMALL_WINDOW = 256;
constexpr std::uint64_t CLOSE_GAP = 4096;
constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 0x0008;
constexpr std::uint32_t NO_SIZE_32 = 0xFFFFFFFF;

struct Options {
    bool usePread = false;
    bool localHeaders = false;
};

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(le16(p)) | (static_cast<std::uint32_t>(le16(p + 2)) << 16);
}

bool hasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// Names gathered in one large buffer and written with one system call per megabyte; a name
// has at most 65,535 bytes, so one always fits.
class Output {
  public:
    ~Output() { flush(); }

    void line(const unsigned char* name, std::size_t length) {
        if (used + length + 1 > CAPACITY) {
            flush();
        }
        std::memcpy(buffer.get() + used, name, length);
        used += length;
        buffer[used++] = '\n';
    }

    void flush() {
        for (std::size_t done = 0; done < used;) {
            const ssize_t wrote = ::write(1, buffer.get() + done, used - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
        used = 0;
    }

  private:
    static constexpr std::size_t CAPACITY = 1 << 20;
    std::unique_ptr<unsigned char[]> buffer =
        std::make_unique_for_overwrite<unsigned char[]>(CAPACITY);
    std::size_t used = 0;
};

// Reads an archive by position, either from a mapping or through a pread window.
class Source {
  public:
    Source(int descriptor, std::uint64_t length, bool usePread)
        : fd(descriptor), size(length), reads(usePread) {
        if (!reads && size > 0) {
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
        if (!reads) {
            return map == nullptr ? nullptr : map + offset;
        }
        if (offset < windowStart || offset + count > windowStart + windowLength) {
            readWindow(offset, count);
            if (windowLength < count) {
                return nullptr;
            }
        }
        return window.get() + (offset - windowStart);
    }

  private:
    void readWindow(std::uint64_t offset, std::size_t count) {
        const std::uint64_t windowEnd = windowStart + windowLength;
        const bool close = offset >= windowEnd && offset - windowEnd <= CLOSE_GAP;
        const std::size_t length = std::max(count, close ? LARGE_WINDOW : SMALL_WINDOW);
        if (length > capacity) {
            window = std::make_unique_for_overwrite<unsigned char[]>(length);
            capacity = length;
        }
        const ssize_t got = pread(fd, window.get(), length, static_cast<off_t>(offset));
        windowStart = offset;
        windowLength = got > 0 ? static_cast<std::size_t>(got) : 0;
    }

    int fd;
    std::uint64_t size;
    bool reads;
    const unsigned char* map = nullptr;
    std::unique_ptr<unsigned char[]> window;
    std::size_t capacity = 0;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

// One central directory record: where its local header lies and how long its data is.
struct DirectoryEntry {
    std::uint64_t localHeader;
    std::uint64_t compressedSize;
};

// Calls take(record) for each record of the central directory, in directory order.
template <typename Take>
void forEachDirectoryRecord(Source& source, Take take) {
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
    while (end > 0 && !hasSignature(tail + end - 1, 5, 6)) {
        --end;
    }
    if (end == 0) {
        return;
    }
    const unsigned char* endRecord = tail + end - 1;
    const std::size_t directorySize = le32(endRecord + 12);
    const unsigned char* directory = source.at(le32(endRecord + 16), directorySize);
    if (directory == nullptr) {
        return;
    }
    for (std::size_t offset = 0; offset + DIRECTORY_RECORD_SIZE <= directorySize;) {
        const unsigned char* record = directory + offset;
        const std::size_t nameLength = le16(record + 28);
        if (!hasSignature(record, 1, 2) ||
            offset + DIRECTORY_RECORD_SIZE + nameLength > directorySize) {
            return;
        }
        take(record);
        offset += DIRECTORY_RECORD_SIZE + nameLength + le16(record + 30) + le16(record + 32);
    }
}

void printDirectoryNames(Source& source, Output& out) {
    forEachDirectoryRecord(source, [&out](const unsigned char* record) {
        out.line(record + DIRECTORY_RECORD_SIZE, le16(record + 28));
    });
}

// Walks the local headers, the step from each to the next taken from the directory's record.
void walkThroughDirectory(Source& source, Output& out) {
    std::vector<DirectoryEntry> entries;
    forEachDirectoryRecord(source, [&entries](const unsigned char* record) {
        entries.push_back({le32(record + 42), le32(record + 20)});
    });
    for (const DirectoryEntry& entry : entries) {
        const unsigned char* header = source.at(entry.localHeader, LOCAL_HEADER_SIZE);
        if (header == nullptr || !hasSignature(header, 3, 4)) {
            return;
        }
        const std::size_t nameLength = le16(header + 26);
        const unsigned char* name = source.at(entry.localHeader + LOCAL_HEADER_SIZE, nameLength);
        if (name == nullptr) {
            return;
        }
        out.line(name, nameLength);
    }
}

void walkLocalHeaders(Source& source, const Options& options, Output& out) {
    std::uint64_t position = 0;
    for (bool first = true;; first = false) {
        const unsigned char* header = source.at(position, LOCAL_HEADER_SIZE);
        if (header == nullptr || !hasSignature(header, 3, 4)) {
            return;
        }
        if (le16(header + 6) & FLAG_DATA_DESCRIPTOR) {
            if (first) {
                options.localHeaders ? walkThroughDirectory(source, out)
                                     : printDirectoryNames(source, out);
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

void walkArchive(const std::string& path, const Options& options, Output& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        Source source(fd, static_cast<std::uint64_t>(status.st_size), options.usePread);
        walkLocalHeaders(source, options, out);
    }
    close(fd);
}

void walkListed(const char* listPath, const Options& options, Output& out) {
    std::FILE* list = std::fopen(listPath, "r");
    if (list == nullptr) {
        return;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        walkArchive(line, options, out);
    }
    std::fclose(list);
}

}  // namespace

int main(int argc, char** argv) {
    Output out;
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pread") == 0) {
            options.usePread = true;
        } else if (std::strcmp(argv[i], "--local-headers") == 0) {
            options.localHeaders = true;
        } else if (argv[i][0] == '@') {
            walkListed(argv[i] + 1, options, out);
        } else {
            walkArchive(argv[i], options, out);
        }
    }
    return 0;
}
