// The listing's own buffer in front of its stream, or of a receiver that collects the text: a
// line is put together with a copy or two and reaches the stream in pieces of 256 KiB. A call
// into the C library for each field of each line cost more than the rest of the walk.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace talmo {

// Takes the text that a ListingOutput hands on, in place of a stream: a search on a worker
// thread collects its text in memory to be written in the order of the archives.
class TextReceiver {
  public:
    virtual ~TextReceiver() = default;
    // Takes the next piece of text.
    virtual void receive(std::string_view text) = 0;
};

class ListingOutput {
  public:
    // lineByLine: each line reaches the stream as it ends, as lines on a terminal should.
    // Lines end in lineEnd: a line end, or a NUL for -0.
    ListingOutput(std::FILE* stream, bool lineByLine, char lineEnd = '\n')
        : out(stream), eachLine(lineByLine), ending(lineEnd) {}
    // The same with the text handed to receiver instead of a stream.
    ListingOutput(TextReceiver& receiver, bool lineByLine, char lineEnd = '\n')
        : out(nullptr), collector(&receiver), eachLine(lineByLine), ending(lineEnd) {}
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;
    ~ListingOutput() { flush(); }

    // Appends the text.
    void write(std::string_view text) {
        if (text.size() >= capacity - used) {
            writeWithRoom(text);
            return;
        }
        std::memcpy(buffer.get() + used, text.data(), text.size());
        used += text.size();
    }
    // Appends the text and blanks behind it, to width characters in all; a longer text is
    // not cut.
    void writeLeftAligned(std::string_view text, std::size_t width) {
        write(text);
        writeBlanks(text.size() < width ? width - text.size() : 0);
    }
    // Appends blanks and then the text, to width characters in all.
    void writeRightAligned(std::string_view text, std::size_t width) {
        writeBlanks(text.size() < width ? width - text.size() : 0);
        write(text);
    }
    // Appends a line end.
    void endLine() {
        if (used == capacity) {
            writeWithRoom({&ending, 1});
        } else {
            buffer[used++] = ending;
        }
        if (eachLine) {
            flush();
        }
    }
    // Appends the text and a line end: the whole line of a name alone, with one test for room.
    void writeLine(std::string_view text) {
        if (text.size() >= capacity - used || eachLine) {
            write(text);
            endLine();
            return;
        }
        std::memcpy(buffer.get() + used, text.data(), text.size());
        used += text.size();
        buffer[used++] = ending;
    }
    // Room for a line of up to size bytes and its line end behind what the buffer holds, to
    // be written in place and ended with endLineAt; null when the buffer could never hold it.
    char* lineRoom(std::size_t size) {
        if (size >= capacity - used) {
            return lineRoomAfterFlush(size);
        }
        return buffer.get() + used;
    }
    // Ends the line written in place in lineRoom's room, up to end.
    void endLineAt(char* end) {
        *end = ending;
        used = static_cast<std::size_t>(end - buffer.get()) + 1;
        if (eachLine) {
            flush();
        }
    }
    // Hands what was appended to the stream.
    void flush();

  private:
    void writeBlanks(std::size_t count);
    // write, when the text does not fit behind what the buffer holds.
    void writeWithRoom(std::string_view text);
    // lineRoom, when the line does not fit behind what the buffer holds.
    char* lineRoomAfterFlush(std::size_t size);
    // Makes the buffer at the first write.
    void makeBuffer();
    // Hands text to the stream or the receiver.
    void handOn(std::string_view text);

    std::FILE* out;
    TextReceiver* collector = nullptr;
    bool eachLine;
    char ending;
    std::unique_ptr<char[]> buffer;  // made at the first write
    std::size_t capacity = 0;
    std::size_t used = 0;
};

}  // namespace talmo
