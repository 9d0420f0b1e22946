/*
 * Checks the arithmetic behind the panel's sliders and level meter, largely through static
 * functions that need no window. A gain maps to a position on a decibel scale and back, a pointer
 * x maps to a fraction of the track, and a fraction maps to a signed value that snaps at the
 * centre. Two small stateful helpers are driven by hand: one decides step by step whether a drag
 * moves, resets or is ignored, the other counts clicks from the times and points it is given.
 */
#include "ui/panel/BalanceFader.h"
#include "ui/panel/BipolarSlider.h"
#include "ui/panel/FaderSlider.h"
#include "ui/panel/MiniVU.h"
#include "ui/panel/SliderGesture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The fractions expected below are worked out for −60 to +6 dB, a span of 66, so a change to
// either constant breaks them.
constexpr float kMin = BalanceFader::kMinDB;
constexpr float kMax = BalanceFader::kMaxDB;

TEST(BalanceFaderTest, MapsGainToPositionBetweenSilenceAndPlusSixDecibels) {
    struct Case {
        float gain;
        float position;
    };
    // Position is (20·log10(gain) + 60) / 66. A gain of 0.5 is about −6.02 dB, which gives 53.98 /
    // 66 ≈ 0.818; 10^0.3 is +6 dB because 20 × 0.3 = 6.
    const Case cases[] = {
        {1.0f, 60.0f / 66.0f},         // 0 dB
        {std::pow(10.0f, 0.3f), 1.0f}, // +6 dB, the right end
        {4.0f, 1.0f},                  // above +6 dB stays at the right end
        {0.0f, 0.0f},                  // silence
        {-1.0f, 0.0f},
        {1e-6f, 0.001f},  // below −60 dB is held just off the left end
        {0.001f, 0.001f}, // −60 dB
        {0.5f, (20.0f * std::log10(0.5f) + 60.0f) / 66.0f},
    };
    // The tolerance is far below 0.001, so the table still tells silence from a gain held just off
    // the left end.
    for (const Case& c : cases)
        EXPECT_NEAR(BalanceFader::positionForGain(c.gain, kMin, kMax), c.position, 1e-6f)
            << "gain " << c.gain;
    // NaN fails every ordered comparison, so limiting alone need not catch it; it must land where
    // silence does.
    EXPECT_EQ(BalanceFader::positionForGain(NAN, kMin, kMax), 0.0f);
}

TEST(BalanceFaderTest, MapsPositionBackToGainWithSilenceAtTheLeft) {
    EXPECT_EQ(BalanceFader::gainForPosition(0.0f, kMin, kMax), 0.0f);
    // This is the position that gains at or below −60 dB are held at, so they come back as exact
    // silence and do not survive a round trip.
    EXPECT_EQ(BalanceFader::gainForPosition(0.001f, kMin, kMax), 0.0f);
    EXPECT_NEAR(BalanceFader::gainForPosition(60.0f / 66.0f, kMin, kMax), 1.0f, 1e-5f);
    EXPECT_NEAR(BalanceFader::gainForPosition(1.0f, kMin, kMax), std::pow(10.0f, 0.3f), 1e-5f);
    // The tolerance scales with the gain: 1e-6 at 0.01, where a fixed one would be too loose to
    // mean much.
    for (float gain : {0.01f, 0.25f, 0.5f, 1.0f, 1.5f})
        EXPECT_NEAR(BalanceFader::gainForPosition(BalanceFader::positionForGain(gain, kMin, kMax),
                                                  kMin, kMax),
                    gain, gain * 1e-4f);
}

TEST(BalanceFaderTest, LabelsTheGainInWholeDecibels) {
    struct Case {
        float gain;
        const char* label;
    };
    // Values are rounded to the nearest decibel: 1.1 is about +0.83 and becomes +1, while 0.98 is
    // about −0.18 and becomes 0 without a sign. The minus is U+2212, not a hyphen, and a negative
    // gain reads like silence.
    const Case cases[] = {
        {1.0f, "0 dB"},
        {1.1f, "+1 dB"},
        {0.98f, "0 dB"},
        {0.5f, "\u22126 dB"},
        {0.0f, "\u2212\u221E"},
        {-0.5f, "\u2212\u221E"},
        {std::pow(10.0f, 0.3f), "+6 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BalanceFader::labelForGain(c.gain), QString::fromUtf8(c.label))
            << "gain " << c.gain;
}

TEST(BalanceFaderTest, WritesThroughItsBindingAndResetsToUnity) {
    float gain = 0.5f;
    // The binding is a getter and a setter on the local variable, so each write can be checked at
    // its owner.
    BalanceFader fader({[&] { return gain; }, [&](float g) { gain = g; }});
    fader.setPosition(1.0);
    EXPECT_NEAR(gain, std::pow(10.0f, 0.3f), 1e-5f);
    fader.setPosition(0.0);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(fader.label(), QString::fromUtf8("\u2212\u221E"));
    fader.reset();
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(fader.label(), "0 dB");
}

TEST(SliderGestureTest, ResetsOnceOnDoubleOrAltClickAndIgnoresTheRestOfThatDrag) {
    using Step = SliderGesture::Step;
    // The two ways to start a resetting drag: a double click, or a single click with Alt held.
    for (auto [clicks, alt] : {std::pair{2, false}, std::pair{1, true}}) {
        SliderGesture gesture;
        EXPECT_EQ(gesture.change(clicks, alt), Step::reset);
        EXPECT_EQ(gesture.change(1, false), Step::ignore);
        // Even a step that would reset at the start of a drag is ignored once this drag has reset.
        EXPECT_EQ(gesture.change(2, true), Step::ignore);
        // Only after end() does the gesture forget the reset.
        gesture.end();
        EXPECT_EQ(gesture.change(1, false), Step::move) << "the next drag works again";
        EXPECT_EQ(gesture.change(1, false), Step::move);
    }
}

TEST(SliderGestureTest, CountsClicksCloseInTimeAndPlace) {
    // Limits are 400 between presses and 5 in distance. Gaps of 200 and 100 count on, 500 starts
    // again at 1, and so does a jump from x 12 to 40 although only 100 has passed.
    ClickCounter counter(400, 5);
    EXPECT_EQ(counter.press(1000, {10, 10}), 1);
    EXPECT_EQ(counter.press(1200, {12, 11}), 2);
    EXPECT_EQ(counter.press(1300, {12, 11}), 3);
    EXPECT_EQ(counter.press(1800, {12, 11}), 1) << "too late";
    EXPECT_EQ(counter.press(1900, {40, 11}), 1) << "too far";
    // The difference is −100 here, which a bare "less than 400" check would accept as a third
    // quick click.
    EXPECT_EQ(counter.press(1800, {40, 11}), 1) << "a clock going back starts anew";
}

TEST(FaderSliderTest, PointerPositionMapsToThePositionLimitedToTheTrack) {
    // A 116-point slider with a 16-point thumb: the thumb centre runs 8 … 108.
    EXPECT_EQ(SliderInput::fractionAt(8, 116, 16), 0.0);
    // The fraction is (x − half thumb) / (width − thumb): (58 − 8) / 100 = 0.5.
    EXPECT_EQ(SliderInput::fractionAt(58, 116, 16), 0.5);
    EXPECT_EQ(SliderInput::fractionAt(108, 116, 16), 1.0);
    EXPECT_EQ(SliderInput::fractionAt(-30, 116, 16), 0.0);
    EXPECT_EQ(SliderInput::fractionAt(500, 116, 16), 1.0);
    EXPECT_EQ(SliderInput::fractionAt(8, 16, 16), 0.0) << "no room: NaN gives 0";
}

TEST(FaderSliderTest, FillAndThumbFollowThePosition) {
    // The fill ends under the thumb's centre, so it runs 8 to 108 while thumbX, the left edge,
    // runs 0 to 100.
    EXPECT_EQ(FaderSlider::fillWidth(116, 16, 0), 8.0);
    EXPECT_EQ(FaderSlider::fillWidth(116, 16, 1), 108.0);
    // Without a limit this would be 8 + (0 − 16) = −8.
    EXPECT_EQ(FaderSlider::fillWidth(0, 16, 1), 0.0) << "never negative";
    EXPECT_EQ(FaderSlider::thumbX(116, 16, 0), 0.0);
    EXPECT_EQ(FaderSlider::thumbX(116, 16, 0.5), 50.0);
    EXPECT_EQ(FaderSlider::thumbX(116, 16, 1), 100.0);
}

TEST(BipolarSliderTest, SnapsToTheCentreWithinFourPercentOfTheRange) {
    struct Case {
        double fraction;
        float range;
        float value;
    };
    // The value is (2 × fraction − 1) × range, or 0 within 4 % of the range: 0.519 gives 0.038 and
    // snaps, 0.53 gives 0.06 and stays. For range 12 the limit is 0.48, so 0.24 snaps and 0.6
    // stays.
    const Case cases[] = {
        {1.0, 1.0f, 1.0f},    {0.0, 1.0f, -1.0f},   {0.5, 1.0f, 0.0f},   {0.519, 1.0f, 0.0f},
        {0.53, 1.0f, 0.06f},  {0.481, 1.0f, 0.0f},  {1.0, 12.0f, 12.0f}, {0.51, 12.0f, 0.0f},
        {0.525, 12.0f, 0.6f}, {0.25, 12.0f, -6.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BipolarSlider::valueAt(c.fraction, c.range), c.value, 1e-5f)
            << "fraction " << c.fraction << " range " << c.range;
    EXPECT_EQ(BipolarSlider::valueAt(1.0, 1.0f), 1.0f) << "exactly +1 at the far right";
}

TEST(BipolarSliderTest, ThumbPlacementAndHighlight) {
    // The thumb travels 114 − 14 = 100, so the centre value sits at 50.
    EXPECT_EQ(BipolarSlider::thumbX(114, 14, 0, 1), 50.0);
    EXPECT_EQ(BipolarSlider::thumbX(114, 14, -1, 1), 0.0);
    EXPECT_EQ(BipolarSlider::thumbX(114, 14, 12, 12), 100.0);
    // The highlight starts beyond 1 % of the range on either side, 0.01 for 1 and 0.12 for 12; the
    // limit itself still counts as centred.
    EXPECT_FALSE(BipolarSlider::offCentre(0.01f, 1));
    EXPECT_TRUE(BipolarSlider::offCentre(0.011f, 1));
    EXPECT_FALSE(BipolarSlider::offCentre(-0.12f, 12));
    EXPECT_TRUE(BipolarSlider::offCentre(-0.13f, 12));
}

TEST(MiniVUTest, FillCoversMinusSixtyToZeroDBFS) {
    struct Case {
        float level;
        double width;
    };
    // 54 units cover 60 dB, 0.9 each: 0.01 is −40 dB, 20 above the floor, hence 18. Louder than
    // full scale stays at 54, and NaN shows nothing.
    const Case cases[] = {
        {1.0f, 54}, {2.0f, 54},  {0.001f, 0}, {0.0005f, 0},
        {0.0f, 0},  {0.01f, 18}, {0.1f, 36},  {NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MiniVU::filledWidth(c.level), c.width, 1e-4) << "level " << c.level;
}

} // namespace
} // namespace velmora
