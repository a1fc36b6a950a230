#include "printers/listing_output.h"

#include <algorithm>

namespace talmo {

namespace {

// The size of the writes to the system where the listing goes to a file or a pipe: 4 KiB
// writes cost W1's listing of every name a fifth of its time; beyond 256 KiB nothing is won.
constexpr std::size_t OUTPUT_BUFFER = 256 * 1024;
constexpr std::string_view BLANKS = "                ";

}  // namespace

void ListingOutput::flush() {
    if (used > 0) {
        handOn({buffer.get(), used});
        used = 0;
    }
}

void ListingOutput::handOn(std::string_view text) {
    if (collector != nullptr) {
        collector->receive(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), out);
    }
}

void ListingOutput::writeBlanks(std::size_t count) {
    while (count > 0) {
        const std::size_t piece = std::min(count, BLANKS.size());
        write(BLANKS.substr(0, piece));
        count -= piece;
    }
}

void ListingOutput::makeBuffer() {
    if (buffer == nullptr) {
        buffer = std::make_unique_for_overwrite<char[]>(OUTPUT_BUFFER);
        capacity = OUTPUT_BUFFER;
    }
}

char* ListingOutput::lineRoomAfterFlush(std::size_t size) {
    makeBuffer();
    flush();
    return size < capacity ? buffer.get() : nullptr;
}

void ListingOutput::writeWithRoom(std::string_view text) {
    makeBuffer();
    flush();
    if (text.size() > capacity) {
        handOn(text);
        return;
    }
    std::memcpy(buffer.get(), text.data(), text.size());
    used = text.size();
}

}  // namespace talmo
