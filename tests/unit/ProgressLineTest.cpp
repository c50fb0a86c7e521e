// The progress line: its text (sizes, share, rate, time left) and its pace
// on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "util/ProgressLine.h"

namespace {

constexpr uint64_t kMB = 1 << 20;

TEST(ProgressLine, TellsBytesShareRateAndTimeLeft) {
    const struct {
        uint64_t done, total, elapsedMs;
        const char* line;
    } cases[] = {
        {0, 200 * kMB, 0, "0.0 MB of 200.0 MB (0%)"},
        {50 * kMB, 200 * kMB, 400, "50.0 MB of 200.0 MB (25%)"},  // too early for a rate
        {50 * kMB, 200 * kMB, 1000, "50.0 MB of 200.0 MB (25%), 50.0 MB/s, 3 s left"},
        {kMB / 10, 200 * kMB, 1000, "0.1 MB of 200.0 MB (0%), 0.1 MB/s, 33 min 20 s left"},
        {kMB, 4000 * kMB, 1000, "1.0 MB of 4,000.0 MB (0%), 1.0 MB/s, 1 h 06 min left"},
        {3 * kMB, 10 * kMB, 2000, "3.0 MB of 10.0 MB (30%), 1.5 MB/s, 5 s left"},  // 4.67 s rounds up
        {10 * kMB, 10 * kMB, 2000, "10.0 MB of 10.0 MB (100%), 5.0 MB/s, 0 s left"},
        {12 * kMB, 10 * kMB, 2000, "10.0 MB of 10.0 MB (100%), 5.0 MB/s, 0 s left"},  // a set that grew
        {0, 0, 2000, "0.0 MB of 0.0 MB (100%)"},
        {100, 200 * kMB, 200000, "0.0 MB of 200.0 MB (0%)"},  // under a byte a second: no rate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TProgressLine::Describe(c.done, c.total, c.elapsedMs), c.line) << c.done << " " << c.elapsedMs;
    }
}

TEST(ProgressLine, ShowsAFewTimesASecondAndErasesWhatItShowed) {
    const uint64_t start = 1000;
    uint64_t now = start;
    TProgressLine progress(100 * kMB, [&] { return now; });
    EXPECT_EQ(progress.Erase(), "");  // nothing shown, nothing to erase
    EXPECT_EQ(progress.Update(0), "\r0.0 MB of 100.0 MB (0%)");
    now += TProgressLine::kIntervalMs - 1;
    EXPECT_EQ(progress.Update(kMB), "");
    now += 1;
    EXPECT_EQ(progress.Update(kMB), "\r1.0 MB of 100.0 MB (1%)");
    now += TProgressLine::kIntervalMs / 2;
    EXPECT_EQ(progress.Update(2 * kMB), "");
    now = start + 1000;
    const Text longer = TProgressLine::Describe(kMB, 100 * kMB, 1000);
    EXPECT_EQ(progress.Update(kMB), "\r" + longer);
    // A shorter line covers what is left of the longer one.
    now = start + 2000;
    const Text shorter = TProgressLine::Describe(50 * kMB, 100 * kMB, 2000);
    ASSERT_LT(shorter.size(), longer.size());
    EXPECT_EQ(progress.Update(50 * kMB), "\r" + shorter + Text(longer.size() - shorter.size(), ' '));
    EXPECT_EQ(progress.Erase(), "\r" + Text(shorter.size(), ' ') + "\r");
}

}  // namespace
