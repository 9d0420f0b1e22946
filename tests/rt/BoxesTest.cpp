#include "rt/LevelMeter.h"
#include "rt/ParamBox.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace velmora {
namespace {

TEST(ParamBox, HoldsTheValueItWasGivenUntilSet) {
    ParamBox box(0.25f);
    EXPECT_EQ(box.get(), 0.25f);
    box.set(1.5f);
    EXPECT_EQ(box.get(), 1.5f);
}

TEST(LevelMeter, KeepsTheLargestPeakUntilTakenThenStartsAgain) {
    LevelMeter meter;
    EXPECT_EQ(meter.takePeak(), 0.0f);
    meter.raise(0.3f);
    meter.raise(0.7f);
    meter.raise(0.5f);
    meter.raise(std::nanf(""));
    EXPECT_EQ(meter.takePeak(), 0.7f);
    EXPECT_EQ(meter.takePeak(), 0.0f);
    meter.raise(0.1f);
    EXPECT_EQ(meter.takePeak(), 0.1f);
}

// The capture raises a rising series while the meter timer takes peaks: every
// raised value ends up in some take, and the largest take is the last value.
TEST(LevelMeter, NoPeakIsLostBetweenRaiseAndTake) {
    LevelMeter meter;
    constexpr int kBlocks = 200000;
    std::atomic<bool> done{false};
    std::thread capture([&] {
        for (int i = 1; i <= kBlocks; ++i)
            meter.raise(float(i));
        done = true;
    });
    float largest = 0.0f, previous = 0.0f;
    bool rising = true;
    for (bool last = false; !last;) {
        last = done.load();
        const float peak = meter.takePeak();
        if (peak != 0.0f && peak <= previous) rising = false;
        if (peak != 0.0f) previous = peak;
        largest = std::max(largest, peak);
    }
    capture.join();
    EXPECT_TRUE(rising);
    EXPECT_EQ(largest, float(kBlocks));
}

} // namespace
} // namespace velmora
