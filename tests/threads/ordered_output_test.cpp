#include "threads/ordered_output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "support/captured_console.h"

namespace talmo {
namespace {

using testing::CapturedConsole;

constexpr std::size_t NO_LIMIT = 1 << 20;

// Hands over the texts as one piece of archive index, each to its stream.
void deliverTexts(OrderedOutput& ordered, std::size_t index, bool last,
                  const std::vector<std::pair<OutputStream, std::string>>& texts) {
    ArchiveText text;
    for (const auto& [stream, piece] : texts) {
        text.add(stream, piece);
    }
    ordered.deliver(index, text, last);
    EXPECT_EQ(text.size(), 0u);
}

TEST(OrderedOutputTest, ArchivesHandedOverOutOfOrderAreWrittenInOrder) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.err, 4, NO_LIMIT, true);
    deliverTexts(ordered, 2, true, {{OutputStream::out, "two\n"}});
    deliverTexts(ordered, 1, false, {{OutputStream::out, "one "}});
    deliverTexts(ordered, 1, true,
                 {{OutputStream::err, "talmo: one: damaged\n"}, {OutputStream::out, "more\n"}});
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(captured.err(), "");
    deliverTexts(ordered, 0, true,
                 {{OutputStream::out, "zero\n"}, {OutputStream::err, "talmo: zero: truncated\n"}});
    EXPECT_EQ(captured.out(), "zero\none more\ntwo\n");
    EXPECT_EQ(captured.err(), "talmo: zero: truncated\ntalmo: one: damaged\n");
}

// Where both streams reach one terminal, an archive's lines and messages arrive as they
// were written.
TEST(OrderedOutputTest, AnArchiveKeepsTheOrderOfItsTextAcrossTheStreams) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.out, 4, NO_LIMIT, true);
    deliverTexts(ordered, 1, false, {{OutputStream::out, "a\n"}, {OutputStream::err, "E1\n"}});
    deliverTexts(ordered, 1, true, {{OutputStream::err, "E2\n"}, {OutputStream::out, "b\n"}});
    deliverTexts(ordered, 0, true, {{OutputStream::err, "E0\n"}});
    EXPECT_EQ(captured.out(), "E0\na\nE1\nE2\nb\n");
}

TEST(OrderedOutputTest, TheArchiveBeingWrittenStreamsAsItComes) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.err, 4, NO_LIMIT, true);
    EXPECT_TRUE(ordered.isBeingWritten(0));
    EXPECT_FALSE(ordered.isBeingWritten(1));
    deliverTexts(ordered, 0, false, {{OutputStream::out, "first part\n"}});
    EXPECT_EQ(captured.out(), "first part\n");
    deliverTexts(ordered, 1, true, {{OutputStream::out, "behind\n"}});
    EXPECT_EQ(captured.out(), "first part\n");
    deliverTexts(ordered, 0, true, {{OutputStream::out, "last part\n"}});
    EXPECT_EQ(captured.out(), "first part\nlast part\nbehind\n");
    EXPECT_TRUE(ordered.isBeingWritten(2));
}

// Into a file or a pipe the listing goes out in large pieces, the last when the ordered output
// ends; messages go out as they come.
TEST(OrderedOutputTest, WithoutATerminalTheListingLeavesInLargePieces) {
    const CapturedConsole captured;
    {
        OrderedOutput ordered(console.out, console.err, 4, NO_LIMIT, false);
        deliverTexts(ordered, 1, true, {{OutputStream::out, "one\n"}});
        deliverTexts(
            ordered, 0, true,
            {{OutputStream::out, "zero\n"}, {OutputStream::err, "talmo: zero: damaged\n"}});
        EXPECT_EQ(captured.out(), "");
        EXPECT_EQ(captured.err(), "talmo: zero: damaged\n");
    }
    EXPECT_EQ(captured.out(), "zero\none\n");
}

// A wait that must last until the test ends it: the thread must not get past it on its own
// within a while. A correct wait never makes this fail, whatever the timing.
void expectStillWaiting(const std::atomic<bool>& past) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(past.load());
}

TEST(OrderedOutputTest, NoArchiveIsBegunAWindowAheadOfTheWriting) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.err, 2, NO_LIMIT, true);
    ordered.waitForRoom(0);
    ordered.waitForRoom(1);
    std::atomic<bool> begun = false;
    std::thread third([&] {
        ordered.waitForRoom(2);
        begun = true;
    });
    expectStillWaiting(begun);
    deliverTexts(ordered, 1, true, {{OutputStream::out, "1\n"}});
    expectStillWaiting(begun);
    deliverTexts(ordered, 0, true, {{OutputStream::out, "0\n"}});
    third.join();
    EXPECT_TRUE(begun);
    EXPECT_EQ(captured.out(), "0\n1\n");
}

TEST(OrderedOutputTest, AnArchiveBehindWaitsWhileTooMuchIsKept) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.err, 4, 10, true);
    deliverTexts(ordered, 1, false, {{OutputStream::out, "0123456789"}});
    std::atomic<bool> handedOver = false;
    std::thread behind([&] {
        deliverTexts(ordered, 1, true, {{OutputStream::out, "!\n"}});
        handedOver = true;
    });
    expectStillWaiting(handedOver);
    deliverTexts(ordered, 0, true, {{OutputStream::out, "head\n"}});
    behind.join();
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(captured.out(), "head\n0123456789!\n");
}

// Archives behind the one being written share the budget and wait for it; the one being
// written takes what it needs at once, and the writing moving on lets the next one have it.
TEST(OrderedOutputTest, ArchivesBehindTheWritingWaitForInflationMemory) {
    const CapturedConsole captured;
    OrderedOutput ordered(console.out, console.err, 4, NO_LIMIT, true, 100);
    ordered.takeInflationMemory(1, 60);
    std::atomic<bool> second = false;
    std::thread behind([&] {
        ordered.takeInflationMemory(2, 60);
        second = true;
    });
    expectStillWaiting(second);
    ordered.takeInflationMemory(0, 1000);
    ordered.giveBackInflationMemory(1000);
    expectStillWaiting(second);
    ordered.giveBackInflationMemory(60);
    behind.join();
    EXPECT_TRUE(second);
    std::atomic<bool> third = false;
    std::thread later([&] {
        ordered.takeInflationMemory(3, 90);
        third = true;
    });
    expectStillWaiting(third);
    for (std::size_t index = 0; index < 3; ++index) {
        deliverTexts(ordered, index, true, {});
    }
    later.join();
    EXPECT_TRUE(third);
}

constexpr std::size_t ARCHIVES = 3000;
constexpr int WORKERS = 8;

// What archive a writes: a line per piece, a message now and then, and a long text in every
// hundredth, longer than the collector's pieces and the limit of what is kept.
std::vector<std::pair<OutputStream, std::string>> textOf(std::size_t a) {
    std::vector<std::pair<OutputStream, std::string>> texts;
    for (std::size_t piece = 0; piece < a % 5; ++piece) {
        texts.emplace_back(OutputStream::out, "archive " + std::to_string(a) + " line " +
                                                  std::to_string(piece) + "\n");
    }
    if (a % 7 == 3) {
        texts.emplace_back(OutputStream::err,
                           "talmo: archive " + std::to_string(a) + ": damaged\n");
    }
    if (a % 100 == 42) {
        texts.emplace_back(OutputStream::out, std::string(100000 + a, 'x') + "\n");
    }
    return texts;
}

// Eight workers take archives by index, as the run's threads do, and write through their
// collectors; the streams get every archive's text in order. Run under ThreadSanitizer by CI.
TEST(OrderedOutputTest, EightWorkersWriteWhatOneWouldWrite) {
    const CapturedConsole captured;
    auto ordered =
        std::make_unique<OrderedOutput>(console.out, console.err, 4 * WORKERS, 256 * 1024, false);
    std::size_t next = 0;
    std::mutex taking;
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
        workers.emplace_back([&] {
            OrderedOutput::Collector collector(*ordered);
            while (true) {
                std::size_t a = 0;
                {
                    const std::lock_guard guard(taking);
                    if (next == ARCHIVES) {
                        return;
                    }
                    a = next++;
                    ordered->waitForRoom(a);
                }
                collector.begin(a);
                for (const auto& [stream, piece] : textOf(a)) {
                    (stream == OutputStream::out ? collector.listing() : collector.messages())
                        .receive(piece);
                }
                collector.end();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // The last of the listing leaves when the ordered output ends.
    ordered.reset();
    std::string out;
    std::string err;
    for (std::size_t a = 0; a < ARCHIVES; ++a) {
        for (const auto& [stream, piece] : textOf(a)) {
            (stream == OutputStream::out ? out : err) += piece;
        }
    }
    EXPECT_TRUE(captured.out() == out) << "standard output differs";
    EXPECT_TRUE(captured.err() == err) << "standard error differs";
}

}  // namespace
}  // namespace talmo
