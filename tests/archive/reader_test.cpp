#include "archive/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::TempDir;

// Bytes whose values repeat only every 251 positions, so that bytes taken from the wrong
// place in the file show.
std::string patternedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i % 251);
    }
    return bytes;
}

struct Request {
    std::uint64_t offset;
    std::size_t size;
};

constexpr std::size_t FILE_SIZE = 600'000;

// The walk's ways of asking: close steps, jumps far ahead, steps back, requests larger than any
// window, requests that run past the end of the file or start there.
constexpr Request requests[] = {
    {0, 30},
    {30, 40},
    {70, 30},
    {5000, 30},
    {5030, 100},
    {300'000, 30},
    {300'030, 2000},
    {299'000, 30},
    {100, 200'000},
    {400'000, 4096},
    {408'096, 30},
    {408'126, 600},
    {0, 0},
    {FILE_SIZE - 10, 30},
    {FILE_SIZE - 40, 30},
    {FILE_SIZE, 30},
    {FILE_SIZE + 5, 30},
    {12, 30},
    {0, FILE_SIZE + 1},
};

TEST(ArchiveReaderTest, GivesTheFileBytesWhateverTheOrderOfRequests) {
    const std::string content = patternedBytes(FILE_SIZE);
    const TempDir dir;
    InputFile file;
    ASSERT_EQ(file.open(dir.write("arc.zip", content)), 1);
    ArchiveReader reader(file);
    for (const Request& request : requests) {
        SCOPED_TRACE(std::to_string(request.offset) + " " + std::to_string(request.size));
        std::size_t got = 0;
        const unsigned char* bytes = reader.bytesAt(request.offset, request.size, got);
        const std::size_t there =
            request.offset >= FILE_SIZE ? 0 : FILE_SIZE - static_cast<std::size_t>(request.offset);
        EXPECT_EQ(got, std::min(request.size, there));
        if (got > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got),
                      content.substr(static_cast<std::size_t>(request.offset), got));
        }
    }
}

}  // namespace
}  // namespace talmo
