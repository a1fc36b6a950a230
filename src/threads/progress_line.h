// How a run over remote archives goes, in one line on standard error when it is a terminal:
// the archives done of those known so far, the bytes fetched and their rate. The line is
// drawn a few times a second and erased before any text that shows on the terminal is
// written, and at the end, so what the run writes reads as it would without it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace talmo {

// What the line says, counted by the parts of the run that see it happen.
struct RunProgress {
    std::atomic<std::uint64_t> known{0};    // archives named so far
    std::atomic<std::uint64_t> done{0};     // archives searched to their end
    std::atomic<std::uint64_t> fetched{0};  // bytes of the servers' answers
};

// The line's text: "talmo: 3 of 40 archives, 1.5 MiB fetched, 750.0 KiB/s".
std::string progressText(std::uint64_t done, std::uint64_t known, std::uint64_t bytes,
                         double seconds);

class ProgressLine {
  public:
    // Draws on terminal what counts say, once started.
    ProgressLine(std::FILE* terminal, const RunProgress& counts)
        : stream(terminal), progress(counts) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Stops the drawing and erases the line.
    ~ProgressLine();

    // Draws the line now and from then on a few times a second; later calls do nothing.
    void start();
    // Calls write, which writes to the terminal, with the line erased and kept from being
    // drawn until write returns.
    template <typename Write>
    void above(Write write) {
        const std::lock_guard guard(lock);
        erase();
        write();
    }

  private:
    void draw();
    void erase();
    void drawUntilStopped();

    std::FILE* stream;
    const RunProgress& progress;
    std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    bool started = false;
    std::size_t drawnLength = 0;  // characters of the line on the terminal, 0 when erased
    std::chrono::steady_clock::time_point begun;
    std::thread drawer;
};

}  // namespace talmo
