/*
 * Turns extents into the ranges and Range header values of HTTP requests, and reads back what the
 * answers state. On the way out, coalesceExtents clips and merges extents, and rangeHeaderValues
 * packs the result into as few header values as its in-order filling allows. On the way back,
 * byterangesBoundary tells a multipart answer from a plain one, and parseByteranges splits the
 * multipart body, reading each part's header through parseContentRange. Nothing here keeps state
 * between calls, and malformed input is reported by false or an empty result.
 */
#include "remote/http_ranges.h"

#include <algorithm>
#include <charconv>

#include "path/ascii.h"

namespace talmo {

namespace {

// Reads the decimal number at the front of text and steps over it; false when there is none
// or it passes 2^64.
bool takeNumber(std::string_view& text, std::uint64_t& value) {
    // from_chars skips no blanks and takes no sign for an unsigned value, so " 5" and "+5" are
    // refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool takeText(std::string_view& text, std::string_view expected) {
    if (!text.starts_with(expected)) {
        return false;
    }
    text.remove_prefix(expected.size());
    return true;
}

// The back also loses '\r', since headerValue splits lines at '\n' alone.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of the named header among the lines of a part's headers, or empty.
std::string_view headerValue(std::string_view headers, std::string_view name) {
    while (!headers.empty()) {
        const std::size_t lineEnd = headers.find('\n');
        const std::string_view line = headers.substr(0, lineEnd);
        headers =
            lineEnd == std::string_view::npos ? std::string_view() : headers.substr(lineEnd + 1);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            equalsIgnoringCase(trimmed(line.substr(0, colon)), name)) {
            return trimmed(line.substr(colon + 1));
        }
    }
    return {};
}

}  // namespace

bool parseContentRange(std::string_view value, ContentRange& out) {
    value = trimmed(value);
    ContentRange read;
    if (!takeText(value, "bytes ") || !takeNumber(value, read.range.first) ||
        !takeText(value, "-") || !takeNumber(value, read.range.last) || !takeText(value, "/")) {
        return false;
    }
    // "*" leaves the total at 0, so a stated total of 0 is refused: 0 can then only mean unknown.
    if (value != "*" && (!takeNumber(value, read.total) || !value.empty() || read.total == 0)) {
        return false;
    }
    if (read.range.first > read.range.last || (read.total != 0 && read.range.last >= read.total)) {
        return false;
    }
    // Written only once every check has passed; on failure out keeps what it held.
    out = read;
    return true;
}

std::vector<ByteRange> coalesceExtents(std::span<const ByteExtent> extents, std::uint64_t size,
                                       std::uint64_t gap) {
    std::vector<ByteRange> ranges;
    for (const ByteExtent& extent : extents) {
        // Past this check size - offset cannot wrap, and the extent holds at least one byte, so
        // last is never before its offset.
        if (extent.offset >= size || extent.length == 0) {
            continue;
        }
        // The length is clipped before it is added: offset 900 and length 500 in 1000 bytes give
        // 900 + 100 - 1 = 999.
        const std::uint64_t last =
            extent.offset + std::min<std::uint64_t>(extent.length, size - extent.offset) - 1;
        // With a gap of 128, a range ending at 99 takes in an extent at 228 but not one at 229.
        if (!ranges.empty() && extent.offset <= ranges.back().last + 1 + gap) {
            // An extent that lies inside the range ends before it, and must not shorten it.
            ranges.back().last = std::max(ranges.back().last, last);
        } else {
            ranges.push_back({extent.offset, last});
        }
    }
    return ranges;
}

std::vector<std::string> rangeHeaderValues(std::span<const ByteRange> ranges,
                                           std::size_t maxLength) {
    std::vector<std::string> values;
    for (const ByteRange& range : ranges) {
        const std::string text = std::to_string(range.first) + "-" + std::to_string(range.last);
        // The 1 is the comma. "bytes=0-99" and "200-299" need 10 + 1 + 7 = 18 characters. A range
        // too long by itself still gets its own value.
        if (values.empty() || values.back().size() + 1 + text.size() > maxLength) {
            values.push_back("bytes=" + text);
        } else {
            values.back() += "," + text;
        }
    }
    return values;
}

std::string byterangesBoundary(std::string_view contentType) {
    const std::size_t semicolon = contentType.find(';');
    if (semicolon == std::string_view::npos ||
        !equalsIgnoringCase(trimmed(contentType.substr(0, semicolon)), "multipart/byteranges")) {
        return {};
    }
    const std::size_t key = contentType.find("boundary=", semicolon);
    if (key == std::string_view::npos) {
        return {};
    }
    std::string_view boundary = contentType.substr(key + 9);
    boundary = boundary.substr(0, boundary.find(';'));
    boundary = trimmed(boundary);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    return std::string(boundary);
}

bool parseByteranges(std::string_view body, std::string_view boundary,
                     std::vector<BodyPart>& parts) {
    parts.clear();
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t at = body.find(delimiter);
    // Each pass steps past one part's bytes, so the loop ends within the body.
    while (at != std::string_view::npos) {
        at += delimiter.size();
        // Only the closing delimiter, followed by "--", ends a body well; one that runs out before
        // it is refused.
        if (body.substr(at, 2) == "--") {
            return !parts.empty();
        }
        // The headers begin with the rest of the delimiter's line, which has no colon, so
        // headerValue passes over it.
        const std::size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) {
            return false;
        }
        BodyPart part;
        if (!parseContentRange(headerValue(body.substr(at, headersEnd - at), "Content-Range"),
                               part.stated)) {
            return false;
        }
        part.offset = headersEnd + 4;
        const std::uint64_t length = part.stated.range.last - part.stated.range.first + 1;
        // Compared with what remains, as offset + length could overflow.
        if (length > body.size() - part.offset) {
            return false;
        }
        parts.push_back(part);
        // The search resumes behind the part's bytes, so data that happens to contain the
        // delimiter does not split the part.
        at = body.find(delimiter, part.offset + static_cast<std::size_t>(length));
    }
    return false;
}

}  // namespace talmo
