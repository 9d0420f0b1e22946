#include "ui/kit/WaveformView.h"

#include <cmath>
#include <gtest/gtest.h>

using velmora::WaveformView;

namespace {

constexpr double kHeight = 34;
constexpr double kMid = kHeight / 2;

// The shape factor of bar i at time t, as the ripple defines it.
double shape(double t, int i) {
    const double x = t * 8 + i;
    const double v =
        std::sin(0.83 * x) * 0.55 + std::sin(0.211 * x) * 0.3 + std::sin(2.71 * x) * 0.35;
    return std::min(std::abs(v) + 0.12, 1.0);
}

TEST(WaveformView, AmplitudeAndColourFollowTheLevelWhileActive) {
    struct Case {
        bool active;
        float level;
        double amplitude;
        bool coloured;
    };
    const Case cases[] = {
        {false, 1.0f, 0.0, false}, // stopped: idle dots whatever the level
        {false, 0.0f, 0.0, false},
        {true, 0.0f, 0.05, true},   // running and silent: the 5 % ripple
        {true, 0.006f, 0.05, true}, // the threshold itself is still silent
        {true, 0.0061f, std::min(0.0061f * 1.6f, 1.0f) * 0.7 + 0.3, true},
        {true, 0.25f, 0.4 * 0.7 + 0.3, true},
        {true, 0.625f, 1.0, true}, // full height from 1/1.6 on
        {true, 2.0f, 1.0, true},
    };
    for (const Case& c : cases) {
        const auto f = WaveformView::frame(280, kHeight, 12.5, c.active, c.level);
        EXPECT_NEAR(f.amplitude, c.amplitude, 1e-6) << c.active << " " << c.level;
        EXPECT_EQ(f.coloured, c.coloured) << c.active << " " << c.level;
    }
    EXPECT_GE(WaveformView::frame(280, kHeight, 0, true, 0.0061f).amplitude, 0.3);
}

TEST(WaveformView, BarsAreRippledHalfHeightsWithAFloorOfOneAndAHalf) {
    const double t = 3.7;
    const auto idle = WaveformView::frame(280, kHeight, t, false, 1.0f);
    for (double half : idle.half)
        EXPECT_DOUBLE_EQ(half, 1.5);

    const auto loud = WaveformView::frame(280, kHeight, t, true, 1.0f);
    for (int i = 0; i < WaveformView::kBars; ++i)
        EXPECT_NEAR(loud.half[i], std::max(kMid * shape(t, i) * 0.92, 1.5), 1e-9) << i;

    const auto silent = WaveformView::frame(280, kHeight, t, true, 0.0f);
    for (int i = 0; i < WaveformView::kBars; ++i)
        EXPECT_NEAR(silent.half[i], std::max(0.05 * kMid * shape(t, i) * 0.92, 1.5), 1e-9);
}

TEST(WaveformView, SpacingAndLineWidthFollowTheWidth) {
    const auto narrow = WaveformView::frame(56, kHeight, 0, true, 0.5f);
    EXPECT_DOUBLE_EQ(narrow.spacing, 1);
    EXPECT_DOUBLE_EQ(narrow.lineWidth, 2.5);
    EXPECT_DOUBLE_EQ(narrow.x[0], 0.5);
    EXPECT_DOUBLE_EQ(narrow.x[55], 55.5);

    const auto wide = WaveformView::frame(280, kHeight, 0, true, 0.5f);
    EXPECT_DOUBLE_EQ(wide.spacing, 5);
    EXPECT_DOUBLE_EQ(wide.lineWidth, 2.6);
    EXPECT_DOUBLE_EQ(wide.x[0], 2.5);
    EXPECT_DOUBLE_EQ(wide.x[55], 277.5);
}

TEST(WaveformView, ThePatternTravelsLeftByEightThirtiethsOfABarPerFrame) {
    // 8/30 of a bar per 1/30 s is one bar per 1/8 s and 8 bars per second.
    const double t = 100.0;
    const auto before = WaveformView::frame(280, kHeight, t, true, 1.0f);
    const auto oneBar = WaveformView::frame(280, kHeight, t + 1.0 / 8, true, 1.0f);
    const auto thirtyFrames = WaveformView::frame(280, kHeight, t + 30.0 / 30, true, 1.0f);
    for (int i = 0; i + 1 < WaveformView::kBars; ++i)
        EXPECT_NEAR(oneBar.half[i], before.half[i + 1], 1e-6) << i;
    for (int i = 0; i + 8 < WaveformView::kBars; ++i)
        EXPECT_NEAR(thirtyFrames.half[i], before.half[i + 8], 1e-6) << i;
    EXPECT_GT(std::abs(oneBar.half[0] - before.half[0]), 1e-3) << "it does move";
}

} // namespace
