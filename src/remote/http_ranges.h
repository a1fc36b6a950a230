// The parts of HTTP range requests that need no network: which ranges to ask for, and what
// the answers' Content-Range and multipart bodies say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_source.h"

namespace talmo {

// The bytes [first, last] of a resource, as HTTP counts them.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// What a Content-Range header states: "bytes FIRST-LAST/TOTAL"; total is 0 when it is "*".
struct ContentRange {
    ByteRange range;
    std::uint64_t total = 0;
};

// Reads a Content-Range value; false when it is no satisfied byte range (a first past its
// last, a last at or past a stated total, anything else).
bool parseContentRange(std::string_view value, ContentRange& out);

// The ranges that cover the extents (ascending, within a resource of size bytes): extents
// that overlap or lie at most gap bytes apart become one range, since reading the gap costs
// less than one more range does.
std::vector<ByteRange> coalesceExtents(std::span<const ByteExtent> extents, std::uint64_t size,
                                       std::uint64_t gap);

// The values of Range headers that ask for the ranges: "bytes=A-B,C-D", each one at most
// maxLength characters long (a server refuses longer header lines), with at least one range
// each.
std::vector<std::string> rangeHeaderValues(std::span<const ByteRange> ranges,
                                           std::size_t maxLength);

// The boundary of a "multipart/byteranges" Content-Type, or empty when it is none.
std::string byterangesBoundary(std::string_view contentType);

// One part of a multipart/byteranges body: its range and where its bytes lie in the body.
struct BodyPart {
    ContentRange stated;
    std::size_t offset = 0;
};

// Splits a multipart/byteranges body into its parts; false when the body is not one (a part
// without a Content-Range, a part whose bytes run past the body). Each part's bytes are as
// many as its range holds.
bool parseByteranges(std::string_view body, std::string_view boundary,
                     std::vector<BodyPart>& parts);

}  // namespace talmo
