// The data of one member as a byte source of its own, so that a member that is itself an
// archive can be walked: a stored member in place in its parent's source, without a copy; a
// deflated one inflated into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "archive/byte_source.h"
#include "archive/inflater.h"
#include "archive/zip_records.h"

namespace talmo {

inline constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
inline constexpr std::uint16_t METHOD_STORED = 0;
inline constexpr std::uint16_t METHOD_DEFLATED = 8;

// What came of opening a member's data.
enum class MemberOpening {
    opened,       // the source serves the member's data
    encrypted,    // the data is encrypted
    otherMethod,  // compressed with a method other than stored and deflated
    cutShort,     // deflated data that the parent's end cuts off
    overLimit,    // deflated data that inflates to more than the limit
    corrupt,      // deflated data that is no valid deflate stream
    noMemory,     // no memory for the deflated or the inflated bytes
    noInflater,   // deflated data, and this build has no inflater
};

// One member's data, open as a source. It reads a range of its parent, through a window of its
// own, so the parent must outlive it and its walk keeps its windows.
class MemberSource {
  public:
    // Opens the data at dataPosition in parent of the member that header describes (its sizes
    // as the walk found them). Deflated data is inflated with inflater to at most limit bytes;
    // data whose header says it inflates to more is refused before anything is inflated.
    MemberOpening open(ByteSource& parent, const LocalHeader& header, std::uint64_t dataPosition,
                       Inflater& inflater, std::uint64_t limit);
    // The member's data; only after open gave opened.
    ByteSource& source() { return *opened; }
    // How many inflated bytes it holds in memory: 0 for a stored member.
    std::size_t inflatedSize() const { return inflated.size; }
    // How many bytes open inflated, kept or not: what a refused member cost counts too.
    std::uint64_t inflatedWork() const { return work; }

  private:
    MemberOpening inflate(ByteSource& parent, const LocalHeader& header, std::uint64_t dataPosition,
                          Inflater& inflater, std::uint64_t limit);

    std::unique_ptr<ByteSource> stored;
    std::optional<MemorySource> memory;
    InflatedBytes inflated;
    std::uint64_t work = 0;
    ByteSource* opened = nullptr;
};

}  // namespace talmo
