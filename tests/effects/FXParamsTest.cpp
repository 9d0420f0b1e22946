/*
 * Pins down when an effect record counts as neutral, how records compare, and the short texts that
 * describe the settings. Apart from the decibel label, which takes a bare gain, the cases start
 * from a default record, change a field or two and ask the record. Integers outside the valid
 * choices are limited when a text is made from them.
 */
#include "effects/FXParams.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FXParams, DefaultRecordIsNeutralAndEveryFieldAwayFromItsDefaultIsNot) {
    EXPECT_TRUE(FXParams{}.isNeutral());
    // autoGain is the one field whose default is true.
    EXPECT_EQ(FXParams{}, (FXParams{0, 0.0f, 0, true, 0.0f, 0, 0.0f, false, false}));

    struct Case {
        const char* name;
        void (*change)(FXParams&);
    };
    // Neutral means equal to the defaults, not inaudible: a tilt of 0.004 or a reverb type with no
    // mix still counts as a change.
    const Case cases[] = {
        {"lowcut 1", [](FXParams& p) { p.lowcut = 1; }},
        {"lowcut -1", [](FXParams& p) { p.lowcut = -1; }},
        {"tilt 0.004 (processed as flat)", [](FXParams& p) { p.tilt = 0.004f; }},
        {"comp 1", [](FXParams& p) { p.comp = 1; }},
        {"autoGain off at 0 dB", [](FXParams& p) { p.autoGain = false; }},
        {"manualDB while auto", [](FXParams& p) { p.manualDB = 3.0f; }},
        {"reverbChar 1 with mix 0", [](FXParams& p) { p.reverbChar = 1; }},
        {"reverbMix 0.004 (reverb off)", [](FXParams& p) { p.reverbMix = 0.004f; }},
        {"plosive", [](FXParams& p) { p.plosive = true; }},
        {"denoise", [](FXParams& p) { p.denoise = true; }},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps the changes from piling up.
        FXParams p;
        c.change(p);
        EXPECT_FALSE(p.isNeutral()) << c.name;
        EXPECT_NE(p, FXParams{}) << c.name;
    }
}

TEST(FXParams, FloatsCompareByValue) {
    FXParams negativeZero;
    // -0.0 and 0.0 are equal but differ in the sign bit, so comparing records as raw bytes would
    // fail here.
    negativeZero.tilt = -0.0f;
    negativeZero.manualDB = -0.0f;
    EXPECT_EQ(negativeZero, FXParams{});
    EXPECT_TRUE(negativeZero.isNeutral());
}

TEST(FXParams, LowcutAndCompressionSummariesClampTheIndex) {
    const std::pair<std::int64_t, const char*> lowcut[] = {
        {-3, "Off"}, {0, "Off"}, {1, "75 Hz"}, {2, "150 Hz"}, {7, "150 Hz"}};
    for (auto [index, text] : lowcut) {
        FXParams p;
        p.lowcut = index;
        EXPECT_EQ(p.lowcutSummary(), text) << index;
    }
    // Compression has one step more than the low cut: the index is held to 0..3 and shown as that
    // many dots.
    const std::pair<std::int64_t, const char*> comp[] = {{-1, "Off"}, {0, "Off"}, {1, "●"},
                                                         {2, "●●"},   {3, "●●●"}, {7, "●●●"}};
    for (auto [index, text] : comp) {
        FXParams p;
        p.comp = index;
        EXPECT_EQ(p.compSummary(), text) << index;
    }
}

TEST(FXParams, TiltSummary) {
    // -0.0099 would round to −1 %, yet it shows a dash: whether the tilt is flat is judged on the
    // value, not on the rounded percentage.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "—"},       {0.004f, "—"},     {-0.0099f, "—"},   {0.01f, "+1 %"},
        {0.014f, "+1 %"},  {-0.36f, "−36 %"}, {0.35f, "+35 %"},  {1.0f, "+100 %"},
        {-1.0f, "−100 %"}, {0.025f, "+2 %"},  {-0.035f, "−4 %"}, // halves go to even
    };
    for (auto [tilt, text] : cases) {
        FXParams p;
        p.tilt = tilt;
        EXPECT_EQ(p.tiltSummary(), text) << tilt;
    }
}

TEST(FXParams, ReverbSummary) {
    struct Case {
        std::int64_t reverbChar;
        float reverbMix;
        const char* text;
    };
    // The mix decides first: at 0.004 the text is Off even with type 2 set. Otherwise the type is
    // held to 0..2 to pick the name, so 9 gives Hall and -4 gives Studio.
    const Case cases[] = {
        {0, 0.0f, "Off"},          {2, 0.004f, "Off"},        {2, 0.5f, "Hall 50 %"},
        {1, 0.35f, "Plate 35 %"},  {0, 1.0f, "Studio 100 %"}, {9, 0.5f, "Hall 50 %"},
        {-4, 0.2f, "Studio 20 %"}, {1, 1.5f, "Plate 150 %"}, // the raw mix, not the limited one
    };
    for (const Case& c : cases) {
        FXParams p;
        p.reverbChar = c.reverbChar;
        p.reverbMix = c.reverbMix;
        EXPECT_EQ(p.reverbSummary(), c.text) << c.reverbChar << " " << c.reverbMix;
    }
}

TEST(FXParams, DbLabel) {
    // A gain that rounds to zero carries no sign, and halves go to the even neighbour: 2.5 becomes
    // +2, 3.5 becomes +4.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0 dB"},  {-0.49f, "0 dB"},   {0.49f, "0 dB"}, {11.6f, "+12 dB"}, {-3.2f, "−3 dB"},
        {6.0f, "+6 dB"}, {-12.0f, "−12 dB"}, {2.5f, "+2 dB"}, {3.5f, "+4 dB"},
    };
    for (auto [gain, text] : cases)
        EXPECT_EQ(FXParams::dbLabel(gain), text) << gain;
}

} // namespace
} // namespace velmora
