#include "archive/byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "archive/reader.h"
#include "support/prefetch_recording_source.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

using testing::PrefetchRecordingSource;
using testing::TempDir;

// Bytes whose values repeat only every 251 positions, so that bytes taken from the wrong
// place show.
std::string patternedBytes(std::size_t size, std::size_t phase = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i + phase) % 251);
    }
    return bytes;
}

struct Request {
    std::uint64_t offset;
    std::size_t size;
};

constexpr std::size_t SOURCE_SIZE = 600'000;

// The walk's ways of asking: close steps, jumps far ahead, steps back, requests larger than any
// window, requests that start inside a window and run past its end, requests that run past
// the end of the source or start there.
constexpr Request requests[] = {
    {0, 30},
    {30, 40},
    {70, 30},
    {131'060, 30},
    {131'090, 300},
    {250'000, 30},
    {250'200, 100},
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
    {SOURCE_SIZE - 10, 30},
    {SOURCE_SIZE - 40, 30},
    {SOURCE_SIZE, 30},
    {SOURCE_SIZE + 5, 30},
    {12, 30},
    {0, SOURCE_SIZE + 1},
};

// Reads every request through the reader and compares the bytes with content.
void expectContent(ByteSource& source, const std::string& content) {
    EXPECT_EQ(source.size(), content.size());
    ArchiveReader reader(source);
    for (const Request& request : requests) {
        SCOPED_TRACE(std::to_string(request.offset) + " " + std::to_string(request.size));
        std::size_t got = 0;
        const unsigned char* bytes = reader.bytesAt(request.offset, request.size, got);
        const std::size_t there = request.offset >= content.size()
                                      ? 0
                                      : content.size() - static_cast<std::size_t>(request.offset);
        EXPECT_EQ(got, std::min(request.size, there));
        if (got > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got),
                      content.substr(static_cast<std::size_t>(request.offset), got));
        }
    }
}

const std::string content = patternedBytes(SOURCE_SIZE);

TEST(ByteSourceTest, FileGivesItsBytesWhateverTheOrderOfRequests) {
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("arc.zip", content)).opened());
    FileSource source(file);
    expectContent(source, content);
}

TEST(ByteSourceTest, MemoryGivesItsBytesWhereTheyLie) {
    MemorySource source(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    expectContent(source, content);
    ArchiveReader reader(source);
    std::size_t got = 0;
    EXPECT_EQ(reader.bytesAt(5000, 30, got),
              reinterpret_cast<const unsigned char*>(content.data()) + 5000);
}

TEST(ByteSourceTest, RangeGivesOnlyItsOwnBytes) {
    // Other bytes on both sides of the range, in a phase of their own.
    const std::string whole = patternedBytes(1000, 7) + content + patternedBytes(1000, 9);
    MemorySource wholeInMemory(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    RangeSource inMemory(wholeInMemory, 1000, SOURCE_SIZE);
    expectContent(inMemory, content);

    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("outer.zip", whole)).opened());
    FileSource wholeInFile(file);
    RangeSource inFile(wholeInFile, 1000, SOURCE_SIZE);
    expectContent(inFile, content);
}

TEST(ByteSourceTest, RangeOfARangeCountsFromItsOwnStart) {
    const std::string whole = patternedBytes(3000, 5) + content + patternedBytes(3000, 3);
    MemorySource wholeSource(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    RangeSource outer(wholeSource, 1000, SOURCE_SIZE + 4000);
    RangeSource inner(outer, 2000, SOURCE_SIZE);
    expectContent(inner, content);
}

TEST(ByteSourceTest, RangeIsCutToItsSource) {
    MemorySource whole(reinterpret_cast<const unsigned char*>(content.data()), 100);
    EXPECT_EQ(RangeSource(whole, 40, 1000).size(), 60u);
    EXPECT_EQ(RangeSource(whole, 200, 10).size(), 0u);
    RangeSource cut(whole, 40, 1000);
    ArchiveReader reader(cut);
    std::size_t got = 0;
    const unsigned char* bytes = reader.bytesAt(50, 30, got);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), got), content.substr(90, 10));
}

// Ranges of every kind of source, and ranges of ranges, give their own bytes; those of a file
// read through a window of their own, so the window the file gave before stays as it was.
TEST(ByteSourceTest, RangesOfSourcesHaveTheirOwnWindows) {
    const std::string whole = patternedBytes(3000, 5) + content + patternedBytes(3000, 3);
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("outer.zip", whole)).opened());
    FileSource inFile(file);
    MemorySource inMemory(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
    ByteSource* const sources[] = {&inFile, &inMemory};
    for (ByteSource* source : sources) {
        const ByteWindow before = source->windowAt(0, 100);
        const std::string held(reinterpret_cast<const char*>(before.bytes), 100);
        expectContent(*source->range(3000, SOURCE_SIZE), content);
        RangeSource outer(*source, 1000, SOURCE_SIZE + 4000);
        expectContent(*outer.range(2000, SOURCE_SIZE), content);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(before.bytes), 100), held);
        EXPECT_EQ(source->range(whole.size() - 10, 1000)->size(), 10u);
        EXPECT_EQ(source->range(whole.size() + 10, 1000)->size(), 0u);
    }
}

// A file asked to read ahead still gives the same bytes; a range asks its source for its own
// offsets, counted from the source's start, and passes over those beyond its end.
TEST(ByteSourceTest, PrefetchIsAHintThatRangesPassOn) {
    const std::uint64_t offsets[] = {0, 5000, 300'000, SOURCE_SIZE - 1, SOURCE_SIZE + 10};
    const TempDir dir;
    InputFile file;
    ASSERT_TRUE(file.open(dir.write("arc.zip", content)).opened());
    FileSource source(file);
    source.prefetch(offsets, 30);
    expectContent(source, content);

    PrefetchRecordingSource whole(content);
    RangeSource range(whole, 1000, 400'000);
    range.prefetch(offsets, 30);
    EXPECT_EQ(whole.asked, (std::vector<std::uint64_t>{1000, 6000, 301'000}));
    // A range of a file is a file source of its own that asks for its offsets in the file.
    source.range(1000, 400'000)->prefetch(offsets, 30);
    expectContent(*source.range(0, SOURCE_SIZE), content);
}

}  // namespace
}  // namespace talmo
