#include "search/ordered_output.h"

namespace talmo {

namespace {

// A buffer larger than this is given back once written, so that one long listing does not keep
// its memory for the rest of the run.
constexpr std::size_t KEPT_CAPACITY = 256 * 1024;
// The text of an archive that waits to be written is handed over in pieces of about this size,
// so that what is held is counted while the archive is still searched.
constexpr std::size_t HANDED_PIECE = 64 * 1024;

}  // namespace

void ArchiveText::add(OutputStream stream, std::string_view text) {
    if (text.empty()) {
        return;
    }
    bytes.append(text);
    if (!segments.empty() && segments.back().stream == stream) {
        segments.back().length += text.size();
    } else {
        segments.push_back({stream, text.size()});
    }
}

void ArchiveText::writeTo(std::FILE* out, std::FILE* err) const {
    std::size_t offset = 0;
    for (const Segment& segment : segments) {
        std::fwrite(bytes.data() + offset, 1, segment.length,
                    segment.stream == OutputStream::out ? out : err);
        offset += segment.length;
    }
}

void ArchiveText::clear() {
    if (bytes.capacity() > KEPT_CAPACITY) {
        std::string().swap(bytes);
    } else {
        bytes.clear();
    }
    segments.clear();
}

void ArchiveText::takeFrom(ArchiveText& other) {
    if (segments.empty()) {
        // The common case, a whole archive handed over at once: no copy.
        swap(other);
    } else {
        std::size_t offset = 0;
        for (const Segment& segment : other.segments) {
            add(segment.stream, std::string_view(other.bytes).substr(offset, segment.length));
            offset += segment.length;
        }
    }
    other.clear();
}

void ArchiveText::swap(ArchiveText& other) noexcept {
    bytes.swap(other.bytes);
    segments.swap(other.segments);
}

OrderedOutput::OrderedOutput(std::FILE* out, std::FILE* err, std::size_t window,
                             std::size_t pendingLimit)
    : outStream(out), errStream(err), limit(pendingLimit), slots(window), taken(window) {}

void OrderedOutput::waitForRoom(std::size_t index) {
    // The writing only moves on, so a look without the lock may only see too little room.
    if (index < head.load() + slots.size()) {
        return;
    }
    std::unique_lock guard(lock);
    room.wait(guard, [&] { return index < head.load() + slots.size(); });
}

void OrderedOutput::deliver(std::size_t index, ArchiveText& text, bool last) {
    std::unique_lock guard(lock);
    Slot& slot = slotOf(index);
    held += text.size();
    slot.text.takeFrom(text);
    slot.done = last;
    if (index == head.load()) {
        guard.unlock();
        writable.notify_one();
        return;
    }
    room.wait(guard, [&] { return held <= limit || index == head.load(); });
}

void OrderedOutput::endAt(std::size_t archives) {
    {
        const std::lock_guard guard(lock);
        count = archives;
    }
    writable.notify_one();
}

std::size_t OrderedOutput::takeWritable() {
    std::size_t filled = 0;
    while (filled < taken.size() && head.load() != count) {
        Slot& slot = slotOf(head.load());
        if (slot.text.size() == 0 && !slot.done) {
            break;
        }
        held -= slot.text.size();
        taken[filled++].swap(slot.text);
        if (!slot.done) {
            break;
        }
        slot.done = false;
        head.store(head.load() + 1);
    }
    return filled;
}

void OrderedOutput::writeInOrder() {
    std::unique_lock guard(lock);
    while (true) {
        writable.wait(guard, [&] {
            const std::size_t next = head.load();
            return next == count || slotOf(next).done || slotOf(next).text.size() > 0;
        });
        if (head.load() == count) {
            return;
        }
        const std::size_t filled = takeWritable();
        guard.unlock();
        room.notify_all();
        for (std::size_t i = 0; i < filled; ++i) {
            taken[i].writeTo(outStream, errStream);
            taken[i].clear();
        }
        guard.lock();
    }
}

void OrderedOutput::Collector::take(OutputStream stream, std::string_view piece) {
    text.add(stream, piece);
    if (text.size() >= HANDED_PIECE || ordered.isBeingWritten(archive)) {
        ordered.deliver(archive, text, false);
    }
}

}  // namespace talmo
