#include "threads/progress_line.h"

#include <system_error>

namespace talmo {

namespace {

// How often the line is drawn again.
constexpr std::chrono::milliseconds REDRAW_EVERY{200};

// bytes as "512 B", "1.5 KiB", "20.0 MiB" or "3.2 GiB".
std::string byteCount(double bytes) {
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

}  // namespace

std::string progressText(std::uint64_t done, std::uint64_t known, std::uint64_t bytes,
                         double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    return "talmo: " + std::to_string(done) + " of " + std::to_string(known) + " archives, " +
           byteCount(static_cast<double>(bytes)) + " fetched, " + byteCount(rate) + "/s";
}

ProgressLine::~ProgressLine() {
    {
        const std::lock_guard guard(lock);
        stopping = true;
    }
    stopped.notify_all();
    if (drawer.joinable()) {
        drawer.join();
    }
    const std::lock_guard guard(lock);
    erase();
}

void ProgressLine::start() {
    const std::lock_guard guard(lock);
    if (started) {
        return;
    }
    started = true;
    begun = std::chrono::steady_clock::now();
    draw();
    try {
        drawer = std::thread(&ProgressLine::drawUntilStopped, this);
    } catch (const std::system_error&) {
        // No thread to spare: the line stays as first drawn, and is erased as ever.
    }
}

void ProgressLine::drawUntilStopped() {
    std::unique_lock guard(lock);
    while (!stopped.wait_for(guard, REDRAW_EVERY, [this] { return stopping; })) {
        draw();
    }
}

void ProgressLine::draw() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begun;
    const std::string text = progressText(progress.done.load(), progress.known.load(),
                                          progress.fetched.load(), elapsed.count());
    // Blanks over what is left of a longer line drawn before.
    const std::size_t blanks = drawnLength > text.size() ? drawnLength - text.size() : 0;
    std::fprintf(stream, "\r%s%*s", text.c_str(), static_cast<int>(blanks), "");
    std::fflush(stream);
    drawnLength = text.size() + blanks;
}

void ProgressLine::erase() {
    if (drawnLength == 0) {
        return;
    }
    // Blanks and carriage returns, which every terminal takes, where an escape might not be.
    std::fprintf(stream, "\r%*s\r", static_cast<int>(drawnLength), "");
    std::fflush(stream);
    drawnLength = 0;
}

}  // namespace talmo
