#include "threads/ordered_output.h"

namespace talmo {

namespace {

// A buffer larger than this is given back once written, so that the long listings of a few
// archives do not keep their memory in every slot for the rest of the run.
constexpr std::size_t KEPT_CAPACITY = 16 * 1024;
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
        other.forEachPiece(
            [this](OutputStream stream, std::string_view piece) { add(stream, piece); });
    }
    other.clear();
}

void ArchiveText::swap(ArchiveText& other) noexcept {
    bytes.swap(other.bytes);
    segments.swap(other.segments);
}

OrderedOutput::OrderedOutput(std::FILE* out, std::FILE* err, std::size_t window,
                             std::size_t pendingLimit, bool lineByLine,
                             std::uint64_t inflationBudget)
    : outBuffer(out, lineByLine),
      eachLine(lineByLine),
      errStream(err),
      limit(pendingLimit),
      slots(window),
      roomAhead(window),
      inflationLimit(inflationBudget) {}

void OrderedOutput::setWindow(std::size_t archives) {
    {
        const std::lock_guard guard(lock);
        roomAhead.store(std::min(archives, slots.size()));
    }
    room.notify_all();
}

void OrderedOutput::writeText(const ArchiveText& text) {
    if (progress != nullptr &&
        (text.has(OutputStream::err) || (eachLine && text.has(OutputStream::out)))) {
        progress->above([&] { writePieces(text); });
    } else {
        writePieces(text);
    }
}

void OrderedOutput::writePieces(const ArchiveText& text) {
    text.forEachPiece([this](OutputStream stream, std::string_view piece) {
        if (stream == OutputStream::err) {
            std::fwrite(piece.data(), 1, piece.size(), errStream);
            return;
        }
        outBuffer.write(piece);
        if (eachLine) {
            outBuffer.flush();
        }
    });
}

void OrderedOutput::waitForRoom(std::size_t index) {
    // The writing only moves on, so a look without the lock may only see too little room.
    if (index < head.load() + roomAhead.load()) {
        return;
    }
    std::unique_lock guard(lock);
    room.wait(guard, [&] { return index < head.load() + roomAhead.load(); });
}

void OrderedOutput::deliver(std::size_t index, ArchiveText& text, bool last) {
    std::unique_lock guard(lock);
    if (index == head.load() && !writing) {
        // Nothing is kept for this archive: its text goes straight out.
        writing = true;
        guard.unlock();
        writeText(text);
        text.clear();
        guard.lock();
        if (last) {
            head.store(index + 1);
        }
        writeKept(guard);
        writing = false;
        guard.unlock();
        room.notify_all();
        return;
    }
    Slot& slot = slotOf(index);
    kept += text.size();
    slot.text.takeFrom(text);
    slot.done = last;
    // Being written means that a writer is at work and takes the text before it stops.
    room.wait(guard, [&] { return index == head.load() || kept <= limit; });
}

void OrderedOutput::takeInflationMemory(std::size_t index, std::uint64_t bytes) {
    std::unique_lock guard(lock);
    // The writing moving on wakes the waiters too: the archive that comes to be written takes
    // what it needs then.
    room.wait(guard, [&] {
        return index == head.load() ||
               (inflationHeld <= inflationLimit && bytes <= inflationLimit - inflationHeld);
    });
    inflationHeld += bytes;
}

void OrderedOutput::giveBackInflationMemory(std::uint64_t bytes) {
    {
        const std::lock_guard guard(lock);
        inflationHeld -= bytes;
    }
    room.notify_all();
}

void OrderedOutput::writeKept(std::unique_lock<std::mutex>& guard) {
    while (true) {
        Slot& slot = slotOf(head.load());
        if (slot.text.size() == 0 && !slot.done) {
            return;
        }
        kept -= slot.text.size();
        spare.swap(slot.text);
        if (slot.done) {
            slot.done = false;
            head.store(head.load() + 1);
        }
        guard.unlock();
        room.notify_all();
        writeText(spare);
        spare.clear();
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
