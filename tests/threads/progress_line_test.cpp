/*
 * Checks the progress line's exact text for a table of archive counts, byte totals and elapsed
 * seconds.
 */
#include "threads/progress_line.h"

#include <gtest/gtest.h>

namespace talmo {
namespace {

TEST(ProgressTextTest, CountsBytesAndRateInBinaryUnits) {
    struct Case {
        std::uint64_t done, known, bytes;
        double seconds;
        const char* text;
    };
    // Zero seconds must give 0 B/s, and 1023 stays in whole bytes; 1572864 bytes over 2 s is
    // 786432 B/s, shown as 768.0 KiB/s.
    const Case cases[] = {
        {0, 1, 0, 0, "talmo: 0 of 1 archives, 0 B fetched, 0 B/s"},
        {3, 40, 1023, 1, "talmo: 3 of 40 archives, 1023 B fetched, 1023 B/s"},
        {12, 12, 3 * 1024 * 1024 / 2, 2, "talmo: 12 of 12 archives, 1.5 MiB fetched, 768.0 KiB/s"},
        {9, 10, 5ull << 30, 0.5, "talmo: 9 of 10 archives, 5.0 GiB fetched, 10.0 GiB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(progressText(c.done, c.known, c.bytes, c.seconds), c.text);
    }
}

}  // namespace
}  // namespace talmo
