/*
 * Tests muting through the free function toggleMute, a volume row and a source strip, the last two
 * writing through get/set bindings to plain variables. Muting stores the current value under a
 * premute key in UserDefaults and sets zero; unmuting reads that key back and gives 1.0 when it
 * holds nothing usable. The strip tests add what else depends on the source and its bindings:
 * status dot, direct mute, effects and removal.
 */
#include "platform/UserDefaults.h"
#include "ui/panel/MuteToggle.h"
#include "ui/panel/SourceStripModel.h"
#include "ui/panel/VolumeRowModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora {
namespace {

class MuteTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, because its initialiser asks dir for the path and members are built in
    // declaration order.
    UserDefaults defaults{dir.filePath("settings.json")};
};

TEST_F(MuteTest, MutingRemembersTheValueAndUnmutingRestoresIt) {
    const QString key = "sourceGain.premute.dev-7";
    float gain = toggleMute(0.5f, defaults, key);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(defaults.number(key), 0.5);
    EXPECT_EQ(toggleMute(gain, defaults, key), 0.5f);
}

TEST_F(MuteTest, UnmutingWithoutAUsableRememberedValueGivesUnity) {
    const QString key = "streamVolume.premute";
    EXPECT_EQ(toggleMute(0.0f, defaults, key), 1.0f) << "nothing stored";
    // An input of 0.001 already counts as muted, so the call unmutes; the remembered 0.0005 is
    // just as silent and would bring back no sound, hence unity.
    defaults.setNumber(key, 0.0005);
    EXPECT_EQ(toggleMute(0.001f, defaults, key), 1.0f) << "stored value is itself silence";
    defaults.setString(key, "loud");
    EXPECT_EQ(toggleMute(0.0f, defaults, key), 1.0f) << "stored value is not a number";
    // 1e39 is above the largest float, about 3.4e38, 2.5 lies past the fader's right end at
    // 1.9952623, and -0.5 lies below silence, so none of them may come back as a gain.
    for (double beyondTheFader : {1e39, 2.5, -0.5}) {
        defaults.setNumber(key, beyondTheFader);
        EXPECT_EQ(toggleMute(0.0f, defaults, key), 1.0f) << beyondTheFader;
    }
    defaults.setNumber(key, double(1.9952623f));
    EXPECT_EQ(toggleMute(0.0f, defaults, key), 1.9952623f) << "the fader's right end";
    defaults.setString(key, "loud");
    EXPECT_EQ(defaults.string(key), "loud") << "unmuting never rewrites the key";
}

TEST_F(MuteTest, KeysNameTheSourceOrTheVolume) {
    // The source's part of the key, app-us.zoom-42, holds both the bundle identifier and the
    // process number, so another process of the same application has another key.
    EXPECT_EQ(sourcePremuteKey(AudioSource::app(42, "Zoom", "us.zoom")),
              "sourceGain.premute.app-us.zoom-42");
    EXPECT_EQ(volumePremuteKey("headphoneVolume"), "headphoneVolume.premute");
}

TEST_F(MuteTest, VolumeRowMutesThroughItsBindingUnderItsOwnKey) {
    float volume = 0.7f;
    VolumeRowModel row("headphones", "headphoneVolume",
                       {[&] { return volume; }, [&](float v) { volume = v; }}, defaults);
    row.toggleMute();
    EXPECT_EQ(volume, 0.0f);
    EXPECT_TRUE(row.muted());
    // 0.7f widened to double is not the double 0.7, so the expected value takes the same route
    // through float.
    EXPECT_EQ(defaults.number("headphoneVolume.premute"), double(0.7f));
    row.toggleMute();
    EXPECT_EQ(volume, 0.7f);
    EXPECT_FALSE(row.muted());
}

// A strip over plain values standing in for the engine's state.
class StripTest : public MuteTest {
protected:
    // The bindings capture the fixture and write to its fields, where a test can read what the
    // strip did; strips built from them share one gain. onRemove stays unset until a test supplies
    // it.
    SourceStripModel::Inputs inputsFor(const AudioSource& source) {
        SourceStripModel::Inputs inputs;
        inputs.source = source;
        inputs.gain = ViewBinding<float>{[this] { return gain; }, [this](float g) { gain = g; }};
        inputs.fx = ViewBinding<FXParams>{[this] { return fx; }, [this](FXParams f) { fx = f; }};
        inputs.directMute =
            ViewBinding<bool>{[this] { return direct; }, [this](bool d) { direct = d; }};
        return inputs;
    }

    float gain = 0.5f;
    FXParams fx;
    bool direct = false;
    const AudioSource app = AudioSource::app(42, "Zoom", "us.zoom");
};

TEST_F(StripTest, IconClickMutesAndUnmutesRememberingTheGain) {
    SourceStripModel strip(inputsFor(app), defaults);
    strip.toggleMute();
    EXPECT_EQ(gain, 0.0f);
    EXPECT_TRUE(strip.muted());
    EXPECT_EQ(defaults.number("sourceGain.premute.app-us.zoom-42"), 0.5);
    strip.toggleMute();
    EXPECT_EQ(gain, 0.5f);

    gain = 0.0f; // dragged to silence by the fader, never muted by the icon
    // A different source means a different premute key: the 0.5 kept for the application must not
    // be used here, and with nothing under the device's key the gain becomes 1.
    SourceStripModel other(inputsFor(AudioSource::device(3, "Mic")), defaults);
    other.toggleMute();
    EXPECT_EQ(gain, 1.0f);
}

TEST_F(StripTest, EmptyFirstStripOffersNothingButTheDisabledIcon) {
    SourceStripModel strip({}, defaults);
    EXPECT_FALSE(strip.hasSource());
    EXPECT_FALSE(strip.canMute());
    EXPECT_FALSE(strip.hasGain());
    EXPECT_FALSE(strip.muted());
    EXPECT_EQ(strip.symbol(), "mic");
    EXPECT_FALSE(strip.showDirectMute());
    EXPECT_FALSE(strip.showFXButton());
    EXPECT_FALSE(strip.removable());
    EXPECT_EQ(strip.fader(), nullptr);
    EXPECT_EQ(strip.effects(), nullptr);
    strip.toggleMute();
    strip.toggleFX();
    strip.remove();
    EXPECT_FALSE(strip.showFX());
}

TEST_F(StripTest, DirectMuteOnlyForAnApplicationWithABinding) {
    SourceStripModel appStrip(inputsFor(app), defaults);
    EXPECT_TRUE(appStrip.showDirectMute());
    appStrip.toggleDirectMute();
    EXPECT_TRUE(direct);

    SourceStripModel device(inputsFor(AudioSource::device(3, "Mic")), defaults);
    EXPECT_FALSE(device.showDirectMute());

    auto noBinding = inputsFor(app);
    noBinding.directMute.reset();
    EXPECT_FALSE(SourceStripModel(noBinding, defaults).showDirectMute());
}

TEST_F(StripTest, StatusDotLightsOnlyWhileRunningUnmutedAndAudible) {
    SourceStripModel strip(inputsFor(app), defaults);
    // Counts the changes: on when running starts, off at level 0.003, on at 0.2 and off when muted
    // make the four expected below; the level set while stopped adds none.
    QSignalSpy lit(&strip, &SourceStripModel::statusLitChanged);
    strip.setLevel(0.5f);
    EXPECT_FALSE(strip.statusLit()) << "stopped, whatever the level";
    strip.setRunning(true);
    EXPECT_TRUE(strip.statusLit());
    strip.setLevel(0.003f);
    EXPECT_FALSE(strip.statusLit());
    strip.setLevel(0.2f);
    strip.toggleMute();
    // The bound gain is a plain float that announces nothing, so the strip is told to read it
    // again.
    strip.refreshGain();
    EXPECT_FALSE(strip.statusLit()) << "muted";
    EXPECT_EQ(lit.count(), 4);
}

TEST_F(StripTest, EffectsButtonLightsAsSoonAsAnEffectIsSet) {
    SourceStripModel strip(inputsFor(app), defaults);
    EXPECT_FALSE(strip.fxActive());
    strip.effects()->setDenoise(true);
    EXPECT_TRUE(strip.fxActive());
    EXPECT_FALSE(strip.showFX()) << "the panel stays closed";
    strip.toggleFX();
    EXPECT_TRUE(strip.showFX());
}

TEST_F(StripTest, RemoveCallsTheOwnersAction) {
    int removed = 0;
    auto inputs = inputsFor(app);
    inputs.onRemove = [&] { ++removed; };
    SourceStripModel strip(inputs, defaults);
    EXPECT_TRUE(strip.removable());
    strip.remove();
    EXPECT_EQ(removed, 1);
}

} // namespace
} // namespace velmora
