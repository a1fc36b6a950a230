#include "threads/step_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/archive_names.h"
#include "platform/console.h"
#include "support/captured_console.h"
#include "threads/ordered_output.h"

namespace talmo {
namespace {

using testing::CapturedConsole;

constexpr std::size_t STEPS = 130;

// The words n0.zip, n1, n2.zip, n3, ...: every other one without its ".zip".
class StepQueueTest : public ::testing::Test {
  protected:
    StepQueueTest() {
        for (std::size_t i = 0; i < STEPS; ++i) {
            std::string word = "n";
            word += std::to_string(i);
            word += i % 2 ? "" : ".zip";
            words.push_back(word);
        }
        for (std::string& word : words) {
            pointers.push_back(word.data());
        }
        names = std::make_unique<ArchiveNames>(pointers.data(), pointers.data() + pointers.size(),
                                               false);
    }

    CapturedConsole captured;
    std::vector<std::string> words;
    std::vector<char*> pointers;
    // Hands over what the last errands found, takes the next step, which must be step
    // expected, and gives its errands.
    StepErrands takeStep(StepQueue& queue, std::size_t expected, ReadAheadFindings found = {}) {
        ArchiveName item;
        std::size_t index = 0;
        StepErrands errands;
        errands.found = found;
        EXPECT_TRUE(queue.take(item, index, errands));
        EXPECT_EQ(index, expected);
        EXPECT_EQ(item.name, words[expected]);
        return errands;
    }
    // Whether the queue has no step left.
    static bool isOver(StepQueue& queue) {
        ArchiveName item;
        std::size_t index = 0;
        StepErrands errands;
        return !queue.take(item, index, errands);
    }

    std::unique_ptr<ArchiveNames> names;
    OrderedOutput ordered{console.out, console.err, 2 * STEPS, 1 << 20, false};
};

TEST_F(StepQueueTest, WarmTheStepsComeInOrderAndOneInSoManyIsLookedAt) {
    StepQueue queue(*names, ordered, 4);
    std::vector<std::string> looked;
    for (std::size_t expected = 0; expected < STEPS; ++expected) {
        const StepErrands errands = takeStep(queue, expected);
        EXPECT_TRUE(errands.readAhead.empty());
        if (!errands.look.empty()) {
            looked.push_back(errands.look);
        }
    }
    EXPECT_TRUE(isOver(queue));
    EXPECT_EQ(looked, (std::vector<std::string>{"n0.zip", "n64.zip", "n128.zip"}));
}

// On one thread eight names are taken ahead; each is read ahead once, as the file its step
// opens first, and the steps still come in order.
TEST_F(StepQueueTest, ColdNamesAreTakenAheadAndEachReadAheadOnce) {
    StepQueue queue(*names, ordered, 1);
    EXPECT_EQ(takeStep(queue, 0).look, "n0.zip");
    std::vector<std::string> readAhead;
    std::vector<std::size_t> aheadAtStep;
    for (std::size_t expected = 1; expected < STEPS; ++expected) {
        // The look at step 0's file found it cold.
        const StepErrands errands = takeStep(queue, expected, {expected == 1, 0});
        EXPECT_TRUE(errands.look.empty());
        aheadAtStep.push_back(errands.readAhead.size());
        readAhead.insert(readAhead.end(), errands.readAhead.begin(), errands.readAhead.end());
    }
    EXPECT_TRUE(isOver(queue));
    ASSERT_EQ(readAhead.size(), STEPS - 2);
    EXPECT_EQ(readAhead.front(), "n2.zip");
    EXPECT_EQ(readAhead[1], "n3.zip");
    EXPECT_EQ(readAhead.back(), "n129.zip");
    EXPECT_EQ(aheadAtStep.front(), 8u);
    EXPECT_EQ(aheadAtStep[1], 1u);
}

// Warm, nothing is held ahead and one step in LOOK_EVERY is looked at; a cold file turns
// read-ahead on and starts the count of warm files again, and LOOK_EVERY in a row end it.
TEST(ReadAheadPolicyTest, ColdUntilSoManyFilesInARowAreWarm) {
    ReadAheadPolicy policy(2);
    EXPECT_EQ(policy.namesToHoldAhead(), 0u);
    EXPECT_TRUE(policy.looksAt(0));
    EXPECT_FALSE(policy.looksAt(1));
    EXPECT_TRUE(policy.looksAt(LOOK_EVERY));
    policy.take({true, 3});
    EXPECT_EQ(policy.namesToHoldAhead(), 2 * READ_AHEAD_PER_THREAD);
    EXPECT_FALSE(policy.looksAt(LOOK_EVERY));
    policy.take({false, LOOK_EVERY - 4});
    EXPECT_EQ(policy.namesToHoldAhead(), 2 * READ_AHEAD_PER_THREAD);
    policy.take({true, LOOK_EVERY - 1});
    EXPECT_EQ(policy.namesToHoldAhead(), 2 * READ_AHEAD_PER_THREAD);
    policy.take({false, 1});
    EXPECT_EQ(policy.namesToHoldAhead(), 0u);
}

// Files read ahead that were in memory already, LOOK_EVERY in a row, end the read-ahead: the
// names taken ahead are handed out in order, and no more are taken.
TEST_F(StepQueueTest, FilesInMemoryEndTheReadAhead) {
    StepQueue queue(*names, ordered, 1);
    takeStep(queue, 0);
    EXPECT_EQ(takeStep(queue, 1, {true, 0}).readAhead.size(), 8u);
    EXPECT_EQ(takeStep(queue, 2, {false, LOOK_EVERY - 1}).readAhead.size(), 1u);
    EXPECT_TRUE(takeStep(queue, 3, {false, 1}).readAhead.empty());
    for (std::size_t expected = 4; expected < STEPS; ++expected) {
        EXPECT_TRUE(takeStep(queue, expected).readAhead.empty());
    }
    EXPECT_TRUE(isOver(queue));
}

// The run's first remote archive is marked on its step alone, however many follow, and every
// name taken is counted as known.
TEST_F(StepQueueTest, TheFirstUrlAloneIsMarkedAndEveryNameIsCounted) {
    words = {"a.zip", "http://h/1.zip", "b.zip", "https://h/2.zip", "http://h/3.zip"};
    pointers.clear();
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    ArchiveNames urls(pointers.data(), pointers.data() + pointers.size(), false);
    RunProgress progress;
    StepQueue queue(urls, ordered, 2, &progress);
    std::vector<bool> marked;
    for (std::size_t expected = 0; expected < words.size(); ++expected) {
        marked.push_back(takeStep(queue, expected).firstRemote);
        EXPECT_EQ(progress.known.load(), expected + 1);
    }
    EXPECT_TRUE(isOver(queue));
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, false, false}));
}

}  // namespace
}  // namespace talmo
