// What the searches of many archives write, put back in the order of the archives. Worker
// threads search archives 0, 1, 2, ... in any order and hand over each archive's text for both
// streams; archive 0's text is written first, then archive 1's, and so on, each whole, so the
// streams get the bytes that one thread searching the archives in turn would write. Whichever
// worker hands over text that may be written writes it, and the text that waited behind it:
// no thread waits to be woken for each archive. The archive being written streams as it goes,
// so one long listing is not held in memory; the others wait when too much is held, and no
// archive is begun far ahead of the writing. What the workers inflate is held within a budget
// too, which the archive being written alone may pass: it never waits, so a worker that holds
// memory while it waits for the writing cannot stop the writing.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "archive/inflater.h"
#include "printers/listing_output.h"
#include "threads/progress_line.h"

namespace talmo {

// The two streams an archive's search writes to.
enum class OutputStream { out, err };

// The text an archive wrote so far, for both streams in the order it was written.
class ArchiveText {
  public:
    // Appends text written to the stream.
    void add(OutputStream stream, std::string_view text);
    // Whether some of the text was written to the stream.
    bool has(OutputStream stream) const {
        return std::any_of(segments.begin(), segments.end(),
                           [stream](const Segment& segment) { return segment.stream == stream; });
    }
    // How many bytes it holds.
    std::size_t size() const { return bytes.size(); }
    // Calls write with each piece in the order it was written: its stream and its text.
    template <typename Write>
    void forEachPiece(Write write) const {
        std::size_t offset = 0;
        for (const Segment& segment : segments) {
            write(segment.stream, std::string_view(bytes).substr(offset, segment.length));
            offset += segment.length;
        }
    }
    // Forgets the text; large buffers are given back.
    void clear();
    // Puts other's text behind this one's; other is left empty.
    void takeFrom(ArchiveText& other);
    void swap(ArchiveText& other) noexcept;

  private:
    struct Segment {
        OutputStream stream;
        std::size_t length;
    };
    std::string bytes;
    std::vector<Segment> segments;
};

class OrderedOutput {
  public:
    // Writes to out and err. At most window archives are under way or wait to be written; an
    // archive behind the one being written waits once the archives hold more than
    // pendingLimit bytes in all. The text for out goes through a listing buffer of its own,
    // handed on line by line as to a terminal with lineByLine, and at the latest when the
    // ordered output ends; the text for err is written as it comes, as a search writes it.
    // The archives not being written hold at most inflationBudget bytes of inflated data.
    OrderedOutput(std::FILE* out, std::FILE* err, std::size_t window, std::size_t pendingLimit,
                  bool lineByLine, std::uint64_t inflationBudget = UINT64_MAX);
    OrderedOutput(const OrderedOutput&) = delete;
    OrderedOutput& operator=(const OrderedOutput&) = delete;

    // Lets the writing be up to archives behind (as more threads search), at most the window
    // the output was made with.
    void setWindow(std::size_t archives);
    // Text that shows on the terminal (standard error's, and standard output's when it is
    // written line by line) is written with line erased; null: no line is drawn.
    void writeAbove(ProgressLine* line) { progress = line; }

    // Waits until archive index may be begun: fewer than the window's archives before it are
    // unwritten.
    void waitForRoom(std::size_t index);
    // Whether archive index is the one being written, whose text is written as it comes.
    bool isBeingWritten(std::size_t index) const { return index == head.load(); }
    // Hands over the text archive index wrote since its last call, leaving text empty; last:
    // the archive is done. The text is written at once when all before it is written, else
    // kept until then; the call waits while too much is kept and the archive is not being
    // written. Once every archive is done, everything is written.
    void deliver(std::size_t index, ArchiveText& text, bool last);
    // Waits until archive index may hold bytes more of inflated data: at once when it is the
    // one being written, else once all the archives hold leaves room for them in the budget.
    void takeInflationMemory(std::size_t index, std::uint64_t bytes);
    // Gives back what takeInflationMemory gave.
    void giveBackInflationMemory(std::uint64_t bytes);

    // Collects the text of the archive that one worker searches, through a receiver for each
    // stream, and hands it over in pieces; the text of the archive being written is handed
    // over as soon as it comes. The memory its search inflates into is taken from the budget.
    class Collector final : public InflationMemory {
      public:
        explicit Collector(OrderedOutput& output)
            : ordered(output), out(*this, OutputStream::out), err(*this, OutputStream::err) {}
        Collector(const Collector&) = delete;
        Collector& operator=(const Collector&) = delete;

        void take(std::uint64_t bytes) override { ordered.takeInflationMemory(archive, bytes); }
        void giveBack(std::uint64_t bytes) override { ordered.giveBackInflationMemory(bytes); }

        // Where the search writes its listing and its messages.
        TextReceiver& listing() { return out; }
        TextReceiver& messages() { return err; }
        // Archive index begins, after waitForRoom.
        void begin(std::size_t index) { archive = index; }
        // The archive has written all its text.
        void end() { ordered.deliver(archive, text, true); }

      private:
        class Receiver final : public TextReceiver {
          public:
            Receiver(Collector& collector, OutputStream which) : owner(collector), stream(which) {}
            void receive(std::string_view piece) override { owner.take(stream, piece); }

          private:
            Collector& owner;
            OutputStream stream;
        };

        void take(OutputStream stream, std::string_view piece);

        OrderedOutput& ordered;
        Receiver out;
        Receiver err;
        std::size_t archive = 0;
        ArchiveText text;
    };

  private:
    // The text of one archive between its hand-over and its writing.
    struct Slot {
        ArchiveText text;
        bool done = false;
    };

    Slot& slotOf(std::size_t index) { return slots[index % slots.size()]; }
    // Writes the text to the streams, the writer's turn held, the progress line erased when
    // the text shows where it is drawn.
    void writeText(const ArchiveText& text);
    void writePieces(const ArchiveText& text);
    // Writes the text that was kept for the archive being written, and moves on past each
    // archive that is done, until one has nothing to write. Called by the writer, with the
    // lock held; it lets the lock go while it writes.
    void writeKept(std::unique_lock<std::mutex>& guard);

    ListingOutput outBuffer;  // the writer's, in front of standard output
    bool eachLine;
    std::FILE* errStream;
    std::size_t limit;
    std::mutex lock;
    std::condition_variable room;  // the writing moved on, or less is kept
    std::vector<Slot> slots;
    std::atomic<std::size_t> roomAhead;  // archives under way or waiting, at most slots.size()
    ProgressLine* progress = nullptr;
    std::atomic<std::size_t> head{0};  // the archive being written; changed under the lock
    bool writing = false;              // a thread writes: it alone touches the streams
    std::size_t kept = 0;              // bytes in the slots
    std::uint64_t inflationLimit;
    std::uint64_t inflationHeld = 0;  // bytes of inflated data the archives hold
    ArchiveText spare;                // the writer's, for kept text taken out of its slot
};

}  // namespace talmo
