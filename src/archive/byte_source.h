// The bytes an archive is read from: an open file, a range of bytes in memory, or a range of
// another source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace talmo {

// Bytes a source holds from start on; start is at or before the offset asked for.
struct ByteWindow {
    const unsigned char* bytes = nullptr;
    std::uint64_t start = 0;
    std::size_t length = 0;
};

// Whether the window holds the size bytes at offset.
inline bool windowHolds(const ByteWindow& window, std::uint64_t offset, std::size_t size) {
    return offset >= window.start && offset - window.start <= window.length &&
           window.length - (offset - window.start) >= size;
}

// The length bytes at offset, to be read.
struct ByteExtent {
    std::uint64_t offset = 0;
    std::size_t length = 0;
};

// Bytes by position. A window is valid until the source's next call; a reader that must not
// lose its window while another reads the same bytes gives the other a range of its own.
// Two sources share no window.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // How many bytes the source holds.
    virtual std::uint64_t size() const = 0;
    // A window that holds offset and as many of the size bytes from it as the source has,
    // maybe more; empty when offset lies at or past the end. Valid until the next call.
    virtual ByteWindow windowAt(std::uint64_t offset, std::size_t size) = 0;
    // Asks for the size bytes at each offset, in ascending order, to be made ready ahead of
    // the requests for them; a hint, which a source in memory passes over.
    virtual void prefetch(std::span<const std::uint64_t> offsets, std::size_t size) {
        (void)offsets;
        (void)size;
    }
    // How many local headers a walk asks for ahead of it from its very start, where the central
    // directory places them: 0 for a source whose reads are cheap, which the walk asks ahead
    // only once it finds the archive sparse. A source behind round trips (a remote archive)
    // gives more, and reads them by few requests in flight at once.
    virtual std::size_t headersAheadFromStart() const { return 0; }
    // Asks for the extents, in ascending order, to be made ready ahead of the requests for
    // them; a hint, as prefetch is.
    virtual void prefetchExtents(std::span<const ByteExtent> extents) { (void)extents; }
    // Why the source could not give bytes that it holds (a remote read that failed), or empty;
    // once it is said, every later window is empty.
    virtual std::string failure() const { return {}; }
    // The bytes [offset, offset + length) as a source of their own, counted from 0, a length
    // past the end cut to it; reading it leaves the windows this source gave valid. The range
    // must not outlive this source. A range of a source that keeps no window of its own to
    // move (one in memory) may share its bytes.
    virtual std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length);
};

// An open file, read through a window whose size follows the walk: where headers lie close
// together one large read serves many of them, and where member data lies between them a
// small read at each header leaves the data unread.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(InputFile& opened) : file(opened), fileSize(opened.size()) {}
    // The same for a file that the source owns.
    explicit FileSource(std::unique_ptr<InputFile> opened)
        : file(*opened), fileSize(opened->size()), owned(std::move(opened)) {}
    // The bytes [offset, offset + length) of the file, which lie inside it, read through a
    // window of their own.
    FileSource(InputFile& opened, std::uint64_t offset, std::uint64_t length)
        : file(opened), base(offset), fileSize(length) {}

    std::uint64_t size() const override { return fileSize; }
    ByteWindow windowAt(std::uint64_t offset, std::size_t size) override;
    void prefetch(std::span<const std::uint64_t> offsets, std::size_t size) override;
    std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length) override;

  private:
    InputFile& file;
    std::uint64_t base = 0;  // where the source's bytes begin in the file
    std::uint64_t fileSize;
    std::unique_ptr<InputFile> owned;
    std::unique_ptr<unsigned char[]> window;
    std::size_t windowCapacity = 0;
    std::uint64_t windowStart = 0;
    std::size_t windowLength = 0;
};

// Bytes held in memory, served where they lie; they must outlive the source.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const unsigned char* bytes, std::size_t count) : data(bytes), length(count) {}

    std::uint64_t size() const override { return length; }
    ByteWindow windowAt(std::uint64_t offset, std::size_t size) override;
    std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length) override;

  private:
    const unsigned char* data;
    std::size_t length;
};

// The bytes [offset, offset + length) of another source, counted from 0; a length that runs
// past the end of that source is cut to it. It reads through the other source's window: the
// default range of a source whose windows stay put.
class RangeSource final : public ByteSource {
  public:
    RangeSource(ByteSource& outer, std::uint64_t offset, std::uint64_t rangeLength);

    std::uint64_t size() const override { return length; }
    ByteWindow windowAt(std::uint64_t offset, std::size_t size) override;
    void prefetch(std::span<const std::uint64_t> offsets, std::size_t size) override;
    std::size_t headersAheadFromStart() const override { return whole.headersAheadFromStart(); }
    void prefetchExtents(std::span<const ByteExtent> extents) override;
    std::string failure() const override { return whole.failure(); }
    std::unique_ptr<ByteSource> range(std::uint64_t offset, std::uint64_t length) override;

  private:
    ByteSource& whole;
    std::uint64_t base;
    std::uint64_t length;
};

}  // namespace talmo
