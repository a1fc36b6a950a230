/*
 * Feeds the inflater deflate data written by Python and hand-made broken streams, and checks the
 * outcome, the bytes given and what is left in the result after a failure. The announced size is a
 * mere hint and the limit is the bound, so several tests vary one against the other. The fixture's
 * tests are skipped in a build without libdeflate, where a separate test checks the answer given
 * instead.
 */
#include "archive/inflater.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/python_writer.h"
#include "support/temp_dir.h"

namespace talmo {
namespace {

constexpr std::uint64_t MIB = 1024 * 1024;

#ifdef TALMO_HAVE_LIBDEFLATE
// A constant rather than the macro in the tests, so both kinds of build compile the same tests and
// choose at run time which to skip.
constexpr bool BUILT_WITH_LIBDEFLATE = true;
#else
constexpr bool BUILT_WITH_LIBDEFLATE = false;
#endif

// The sanitizers' allocators end the process on an allocation they cannot serve, where
// malloc gives null.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool FAILED_ALLOCATION_ENDS_PROCESS = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool FAILED_ALLOCATION_ENDS_PROCESS = true;
#else
constexpr bool FAILED_ALLOCATION_ENDS_PROCESS = false;
#endif
#else
constexpr bool FAILED_ALLOCATION_ENDS_PROCESS = false;
#endif

// Member names one per line, as a listing holds them: text that deflates well but not
// trivially, so that the stream holds several blocks of codes.
std::string memberListText() {
    std::string text;
    // The tests rely on a length of 683,480 bytes: 28 fixed characters in 20,000 lines make
    // 560,000, the digits of i add 88,890 and those of i % 37 add 34,590. Changing a name or the
    // count means changing their sizes and limits.
    for (int i = 0; i < 20000; ++i) {
        text +=
            "org/example/pkg" + std::to_string(i % 37) + "/Class" + std::to_string(i) + ".class\n";
    }
    return text;
}

class InflaterTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running, so the bodies need no check of their own.
    void SetUp() override {
        if (!BUILT_WITH_LIBDEFLATE) {
            GTEST_SKIP() << "built without libdeflate";
        }
    }

    // The raw deflate data of the bytes that pythonBytes (a Python expression) gives.
    std::string deflatedByPython(const std::string& pythonBytes) {
        return testing::deflatedByPython(directory, pythonBytes);
    }

    // The deflate data Python writes for the plain bytes.
    std::string deflated(const std::string& plain) {
        return testing::deflatedBytes(directory, plain);
    }

    InflateOutcome inflate(const std::string& data, std::uint64_t announcedSize,
                           std::uint64_t limit, InflatedBytes& out) {
        return inflater.inflate(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                announcedSize, limit, out);
    }

    static std::string bytesOf(const InflatedBytes& out) {
        return {reinterpret_cast<const char*>(out.data.get()), out.size};
    }

    testing::TempDir directory;
    Inflater inflater;
};

TEST_F(InflaterTest, InflatesWhateverTheHeaderAnnounces) {
    const std::string plain = memberListText();
    ASSERT_EQ(683480u, plain.size());
    const std::string data = deflated(plain);
    struct Case {
        const char* what;
        std::uint64_t announcedSize;
        std::uint64_t limit;
    };
    // The limit is inclusive: content of exactly that size still fits. If the announced 2^62 alone
    // set the buffer's size, that case would end as noMemory.
    const Case cases[] = {
        {"the exact size", 683480, 4 * MIB},
        {"understated, as a lying header does", 100, 4 * MIB},
        {"none, as a streamed member's local header says", 0, 4 * MIB},
        {"overstated", 3 * MIB, 4 * MIB},
        {"far above the limit, never allocated", std::uint64_t{1} << 62, 4 * MIB},
        {"understated, inflating to the limit exactly", 1000, 683480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InflatedBytes out;
        EXPECT_EQ(InflateOutcome::inflated, inflate(data, c.announcedSize, c.limit, out));
        EXPECT_EQ(683480u, out.size);
        EXPECT_TRUE(bytesOf(out) == plain);
    }
}

TEST_F(InflaterTest, EmptyContentInflatesToNoBytes) {
    const std::string data = deflated("");
    // The length is given because the literal holds a zero byte. The two bytes are a final block
    // with nothing in it but its end code.
    EXPECT_EQ(std::string("\x03\x00", 2), data);
    for (const std::uint64_t announcedSize : {std::uint64_t{0}, std::uint64_t{5000}}) {
        SCOPED_TRACE(announcedSize);
        InflatedBytes out;
        EXPECT_EQ(InflateOutcome::inflated, inflate(data, announcedSize, MIB, out));
        EXPECT_EQ(0u, out.size);
    }
}

TEST_F(InflaterTest, OneByteOverTheLimitIsOverTheLimitWhateverTheHeaderSays) {
    const std::string data = deflated(memberListText());
    // These announce one byte too many, nothing, and exactly the limit; the last two can be
    // refuted only by inflating.
    for (const std::uint64_t announcedSize :
         {std::uint64_t{683480}, std::uint64_t{0}, std::uint64_t{683479}}) {
        SCOPED_TRACE(announcedSize);
        InflatedBytes out;
        EXPECT_EQ(InflateOutcome::overLimit, inflate(data, announcedSize, 683479, out));
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(0u, out.size);
    }
}

// 64 MiB of zeros from about 64 KiB: stopped at a 1 MiB limit, with no buffer beyond it.
TEST_F(InflaterTest, BombStopsAtTheLimit) {
    const std::string bomb = deflatedByPython("bytes(64 << 20)");
    ASSERT_LT(bomb.size(), 100u * 1024);
    InflatedBytes out;
    EXPECT_EQ(InflateOutcome::overLimit, inflate(bomb, 1000, MIB, out));
    EXPECT_EQ(nullptr, out.data);
    // Every attempt counts, each filling its buffer: 1000 bytes as announced, then 64 KiB,
    // doubled up to the limit.
    EXPECT_EQ(1000u + 65536 + 131072 + 262144 + 524288 + 1048576, inflater.lastWork());
}

TEST_F(InflaterTest, CorruptStreamsAreToldApartAndLeaveNothing) {
    const std::string valid = deflated(memberListText());
    const std::string previous = deflated("previous result");
    struct Case {
        const char* what;
        std::string data;
    };
    // Strings with an explicit length hold zero bytes. In \x07 the lowest bit marks the final
    // block and the next two give type 3; the stored block states length 5, but its complement is
    // 0 where 0xFFFA would match.
    const Case cases[] = {
        {"no bytes at all", ""},
        {"cut in half", valid.substr(0, valid.size() / 2)},
        {"cut before its last byte", valid.substr(0, valid.size() - 1)},
        {"a final block of the reserved type 3", std::string("\x07\x00\x00\x00", 4)},
        {"a stored block whose length and its complement disagree",
         std::string("\x01\x05\x00\x00\x00hello", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InflatedBytes out;
        // Fills out first, so the null and zero checked below show that a failure drops what out
        // held before.
        ASSERT_EQ(InflateOutcome::inflated, inflate(previous, 15, MIB, out));
        EXPECT_EQ(InflateOutcome::corrupt, inflate(c.data, 683480, 4 * MIB, out));
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(0u, out.size);
    }
}

TEST_F(InflaterTest, ABufferThatCannotBeAllocatedIsNoMemory) {
    if (FAILED_ALLOCATION_ENDS_PROCESS) {
        GTEST_SKIP() << "a sanitizer ends the process where malloc would give null";
    }
    // The limit is raised as well; a low one would cap the buffer and let the call succeed, as in
    // the 4 MiB case above.
    const std::uint64_t beyondAnyMemory = std::uint64_t{1} << 62;
    InflatedBytes out;
    EXPECT_EQ(InflateOutcome::noMemory,
              inflate(deflated("small"), beyondAnyMemory, beyondAnyMemory, out));
    EXPECT_EQ(nullptr, out.data);
}

// One inflater per thread: eight inflate at once and each gets the whole data back.
TEST_F(InflaterTest, InflatersOnEightThreadsAtOnce) {
    const std::string plain = memberListText();
    const std::string data = deflated(plain);
    // Threads write neighbouring ints without a lock, which the packed bits of a vector<bool>
    // would not allow. Starting at 0 makes a thread that did no work count as failed.
    std::vector<int> intact(8, 0);
    std::vector<std::thread> threads;
    for (int& threadIntact : intact) {
        threads.emplace_back([&data, &plain, &threadIntact] {
            Inflater own;
            threadIntact = 1;
            for (int round = 0; round < 10; ++round) {
                InflatedBytes out;
                const InflateOutcome outcome =
                    own.inflate(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                100, 4 * MIB, out);
                if (outcome != InflateOutcome::inflated || bytesOf(out) != plain) {
                    threadIntact = 0;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::vector<int>(8, 1), intact);
}

// A plain TEST, because the fixture would skip it in just the build it is meant for. The data is a
// valid empty stream, so the answer cannot be blamed on bad input.
TEST(InflaterStandInTest, AnswersNotAvailable) {
    if (BUILT_WITH_LIBDEFLATE) {
        GTEST_SKIP() << "built with libdeflate";
    }
    const unsigned char emptyContent[] = {0x03, 0x00};
    InflatedBytes out;
    Inflater inflater;
    EXPECT_EQ(InflateOutcome::notAvailable, inflater.inflate(emptyContent, 2, 0, 1024, out));
    EXPECT_EQ(nullptr, out.data);
}

}  // namespace
}  // namespace talmo
