/*
 * Checks the model that turns an effects record into the indices, summary texts and flags of a
 * panel, and turns edits back into records. The model reaches the record only through the two
 * functions the fixture gives it. Tests therefore work from both sides: they edit through the
 * model and look at the record, or change the record directly and look at what the model reports.
 */
#include "ui/panel/EffectsPanelModel.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

class EffectsPanelTest : public ::testing::Test {
protected:
    FXParams fx;
    int writes = 0;
    // The getter hands out a copy and the setter replaces the whole record, so an edit reaches fx
    // only by a counted write. The record is declared before the model and so outlives it.
    EffectsPanelModel panel{{[this] { return fx; },
                             [this](FXParams f) {
                                 fx = f;
                                 ++writes;
                             }}};
};

TEST_F(EffectsPanelTest, DefaultRecordShowsOffSummariesAutoGainAndNoReset) {
    EXPECT_EQ(panel.lowcutSummary(), "Off");
    EXPECT_EQ(panel.tiltSummary(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(panel.compSummary(), "Off");
    EXPECT_EQ(panel.reverbSummary(), "Off");
    EXPECT_EQ(panel.gainSummary(), "Auto");
    EXPECT_EQ(panel.reverbMixLabel(), "Off");
    EXPECT_FALSE(panel.showReset());
    EXPECT_EQ(panel.expanded(), "");
}

TEST_F(EffectsPanelTest, AtMostOneSectionIsOpen) {
    panel.toggleSection("tilt");
    EXPECT_EQ(panel.expanded(), "tilt");
    panel.toggleSection("reverb");
    EXPECT_EQ(panel.expanded(), "reverb");
    panel.toggleSection("reverb");
    EXPECT_EQ(panel.expanded(), "");
}

TEST_F(EffectsPanelTest, EveryEditWritesTheWholeRecordAtOnce) {
    panel.setLowcut(1);
    panel.setComp(2);
    panel.setTilt(0.25);
    panel.setDenoise(true);
    EXPECT_EQ(writes, 4);
    // All four edits are still there, so each one started from the record the previous one had
    // written.
    EXPECT_EQ(fx, (FXParams{1, 0.25f, 2, true, 0, 0, 0, false, true}));
    EXPECT_EQ(panel.lowcutSummary(), "75 Hz");
    EXPECT_EQ(panel.compSummary(), QString::fromUtf8("\u25CF\u25CF"));
    EXPECT_EQ(panel.tiltSummary(), "+25 %");
}

TEST_F(EffectsPanelTest, ReverbCharacterAloneShowsResetWhileTheSummaryStaysOff) {
    panel.setReverbChar(1);
    // The character differs from the default even though the mix is still zero, and that is enough
    // to offer a reset.
    EXPECT_TRUE(panel.showReset());
    EXPECT_EQ(panel.reverbSummary(), "Off");
    panel.setReverbMix(0.35);
    EXPECT_EQ(panel.reverbSummary(), "Plate 35 %");
    EXPECT_EQ(panel.reverbMixLabel(), "35 %");
}

TEST_F(EffectsPanelTest, TurningAutoGainOffShowsTheManualGain) {
    panel.setAutoGain(false);
    EXPECT_EQ(panel.gainSummary(), "0 dB");
    panel.setManualDB(-3.2);
    // The label rounds -3.2 to whole decibels and uses the minus sign U+2212, not a hyphen.
    EXPECT_EQ(panel.gainSummary(), QString::fromUtf8("\u22123 dB"));
    EXPECT_EQ(panel.manualDBLabel(), QString::fromUtf8("\u22123 dB"));
}

TEST_F(EffectsPanelTest, ResetRestoresTheDefaultRecord) {
    fx = FXParams{2, -0.5f, 3, false, 6, 2, 0.8f, true, true};
    panel.reset();
    EXPECT_TRUE(fx.isNeutral());
    EXPECT_EQ(panel.lowcut(), 0);
    EXPECT_EQ(panel.comp(), 0);
    EXPECT_EQ(panel.reverbChar(), 0);
    EXPECT_TRUE(panel.autoGain());
    EXPECT_FALSE(panel.showReset());
}

TEST_F(EffectsPanelTest, StoredIndicesOutsideTheOptionsSelectNoSegment) {
    fx.comp = 7;
    EXPECT_EQ(panel.comp(), 7) << "no segment has index 7";
    // The index passes through unchanged, but the summary stops at the strongest option, three
    // dots.
    EXPECT_EQ(panel.compSummary(), QString::fromUtf8("\u25CF\u25CF\u25CF"));
    // This is 4294967297, which cut to 32 bits would be 1 and would select "75 Hz".
    fx.lowcut = (std::int64_t(1) << 32) + 1;
    EXPECT_EQ(panel.lowcut(), -1) << "must not wrap onto a real option";
}

TEST_F(EffectsPanelTest, SegmentLabelsFollowTheOptionTables) {
    // A label's position is the index the record stores: low cut 1 is "75 Hz".
    EXPECT_EQ(EffectsPanelModel::lowcutLabels(), QStringList({"Off", "75 Hz", "150 Hz"}));
    EXPECT_EQ(EffectsPanelModel::compLabels(),
              QStringList({"Off", QString::fromUtf8("\u25CF"), QString::fromUtf8("\u25CF\u25CF"),
                           QString::fromUtf8("\u25CF\u25CF\u25CF")}));
    EXPECT_EQ(EffectsPanelModel::reverbLabels(), QStringList({"Studio", "Plate", "Hall"}));
}

} // namespace
} // namespace velmora
