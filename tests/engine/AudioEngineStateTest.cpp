/*
 * Checks what the engine remembers and how it reports it. Assignments go through the setters into
 * UserDefaults, and a new engine reads them back, replacing what it cannot use with defaults. Most
 * tests plant or set values, then look at a fresh engine; relaunch also rereads the settings file,
 * so it proves that a value reached the disk. Since relaunch destroys the previous engine,
 * references to that one must not be used afterwards. The last tests cover signals, access by
 * property name and bindings that outlive the engine.
 */
#include "EngineMachine.h"
#include "effects/FXParamsJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::EngineMachine;

FXParams reverb() {
    FXParams fx;
    fx.reverbMix = 0.3f;
    fx.comp = 2;
    return fx;
}

TEST(EngineState, freshSettingsGiveTheDefaults) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.headphoneVolume(), 1.0f);
    EXPECT_EQ(engine.streamVolume(), 1.0f);
    EXPECT_FALSE(engine.monitoringSelection());
    EXPECT_TRUE(engine.gains().isEmpty());
    EXPECT_TRUE(engine.fxParams().isEmpty());
    EXPECT_TRUE(engine.muteDirect().isEmpty());
    EXPECT_TRUE(engine.sources().isEmpty());
    EXPECT_FALSE(engine.fxBypassed());
    EXPECT_FALSE(engine.lastError());
    // Constructing the engine only reads settings; no audio client runs before start.
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
}

TEST(EngineState, everySettingSurvivesARelaunchThroughTheSettingsFile) {
    EngineMachine m;
    {
        // The inner scope ends this reference before relaunch destroys the engine behind it.
        AudioEngine& engine = m.make();
        engine.setHeadphoneVolume(0.4f);
        engine.setStreamVolume(0.7f);
        engine.setMonitoringSelection(QStringLiteral("studio-8#3"));
        engine.setGain(0.3f, m.music);
        engine.setGain(1.5f, m.mic);
        engine.setFX(reverb(), m.call);
        engine.setDirectMuted(true, m.music);
        engine.setFxBypassed(true);
    }
    AudioEngine& engine = m.relaunch();
    EXPECT_EQ(engine.headphoneVolume(), 0.4f);
    EXPECT_EQ(engine.streamVolume(), 0.7f);
    EXPECT_EQ(engine.monitoringSelection(), "studio-8#3");
    // Exact comparison works because a float widened to double for storage narrows back to the
    // same float. For the same reason the stored gain is double(0.3f) and not 0.3.
    EXPECT_EQ(engine.gains(), (QMap<QString, float>{{m.music.id(), 0.3f}, {m.mic.id(), 1.5f}}));
    EXPECT_EQ(engine.fx(m.call), reverb());
    EXPECT_EQ(engine.fx(m.music), FXParams{});
    EXPECT_EQ(engine.muteDirect(), (QMap<QString, bool>{{m.music.id(), true}}));
    EXPECT_FALSE(engine.fxBypassed()); // never stored
    EXPECT_TRUE(engine.sources().isEmpty());

    // The stored forms other parts of the system read.
    UserDefaults& d = *m.defaults;
    EXPECT_EQ(d.dictionary("sourceGains")->value(m.music.id()).toDouble(), double(0.3f));
    // Effects are kept as JSON bytes under one key, unlike gains and mutes, which are
    // dictionaries. The entry for a source that was only configured and not added must be there
    // too.
    const QJsonDocument fx = QJsonDocument::fromJson(*d.data("sourceFX"));
    EXPECT_EQ(fxParamsFromJson(fx.object().value(m.call.id())), reverb());
    EXPECT_EQ(d.dictionary("sourceMuteDirect")->value(m.music.id()), QVariant(true));
    EXPECT_EQ(d.string("monitoringSelection"), "studio-8#3");

    // Clearing the selection removes the key. A stored empty string would be a present value, not
    // an absent one.
    engine.setMonitoringSelection(std::nullopt);
    EXPECT_FALSE(m.defaults->contains("monitoringSelection"));
}

TEST(EngineState, neutralEffectsAreRemovedFromTheMapAndTheStoredForm) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    EXPECT_FALSE(engine.anyFXActive());
    engine.setFX(reverb(), m.music);
    engine.setFX(reverb(), m.call); // not selected: does not count
    EXPECT_TRUE(engine.anyFXActive());
    // A default FXParams is neutral, and setting it erases the entry instead of storing it. The
    // call's effects stay in the map, but anyFXActive looks only at added sources and so turns
    // false. The stored JSON loses one entry and keeps the other.
    engine.setFX(FXParams{}, m.music);
    EXPECT_FALSE(engine.fxParams().contains(m.music.id()));
    EXPECT_FALSE(engine.anyFXActive());
    const QJsonObject stored = QJsonDocument::fromJson(*m.defaults->data("sourceFX")).object();
    EXPECT_FALSE(stored.contains(m.music.id()));
    EXPECT_TRUE(stored.contains(m.call.id()));
}

TEST(EngineState, unusableStoredValuesFallBackAndStayStored) {
    struct Case {
        const char* name;
        const char* key;
        QVariant value;
    };
    // One bad entry discards its whole dictionary: the valid 0.5 or true beside it must not
    // survive, since the maps are expected empty. Types are strict in both directions, so true is
    // no volume and 1.0 is no mute. 1e39 is a valid double but lies beyond the largest float,
    // about 3.4e38.
    const std::vector<Case> cases = {
        {"gain that is not a number", "sourceGains",
         QVariantMap{{"app-org.example.Music-601", 0.5}, {"dev-1", "loud"}}},
        {"gains that are not a dictionary", "sourceGains", QVariant("0.5")},
        {"effects that are not JSON", "sourceFX", QByteArray("{not json")},
        {"effects of the wrong type", "sourceFX",
         QByteArray(R"({"app-org.example.Music-601": {"comp": "strong"}})")},
        {"effects that are not data", "sourceFX", QVariant(3.0)},
        {"mute that is not a boolean", "sourceMuteDirect",
         QVariantMap{{"app-org.example.Music-601", true}, {"dev-1", 1.0}}},
        {"volume that is not a number", "headphoneVolume", QVariant("half")},
        {"volume of the wrong type", "streamVolume", QVariant(true)},
        // Numbers no fader sets: 1e39 would be read as infinity.
        {"gain beyond float", "sourceGains",
         QVariantMap{{"app-org.example.Music-601", 0.5}, {"dev-1", 1e39}}},
        {"gain above +6 dB", "sourceGains", QVariantMap{{"dev-1", 2.5}}},
        {"negative gain", "sourceGains", QVariantMap{{"dev-1", -1.0}}},
        {"volume beyond float", "headphoneVolume", QVariant(1e39)},
        {"stream volume beyond float", "streamVolume", QVariant(-1e39)},
        {"volume above +6 dB", "streamVolume", QVariant(4.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineMachine m;
        // A good stream volume is planted first, and the case's value overwrites it when it uses
        // the same key. In the other cases 0.5 must come through, so one bad key does not spoil
        // its neighbours.
        m.defaults->setNumber("streamVolume", 0.5);
        m.defaults->setValue(c.key, c.value);
        AudioEngine& engine = m.make();
        EXPECT_TRUE(engine.gains().isEmpty());
        EXPECT_TRUE(engine.fxParams().isEmpty());
        EXPECT_TRUE(engine.muteDirect().isEmpty());
        EXPECT_EQ(engine.headphoneVolume(), 1.0f);
        EXPECT_EQ(engine.streamVolume(), QString(c.key) == "streamVolume" ? 1.0f : 0.5f);
        EXPECT_EQ(m.defaults->value(c.key), c.value); // left for the next write
    }
}

TEST(EngineState, storedValuesUpToTheFadersRightEndAreKept) {
    EngineMachine m;
    // The top of the range is +6 dB, 10^(6/20) or about 1.99526, and it is inclusive, as is 0. The
    // lookup of dev-2 falls back to -1, so a stored 0 can be told from a dropped entry.
    const double rightEnd = double(1.9952623f);
    m.defaults->setNumber("streamVolume", rightEnd);
    m.defaults->setNumber("headphoneVolume", 0.0);
    m.defaults->setValue("sourceGains", QVariantMap{{"dev-1", rightEnd}, {"dev-2", 0.0}});
    AudioEngine& engine = m.make();
    EXPECT_EQ(engine.streamVolume(), 1.9952623f);
    EXPECT_EQ(engine.headphoneVolume(), 0.0f);
    EXPECT_EQ(engine.gains().value("dev-1"), 1.9952623f);
    EXPECT_EQ(engine.gains().value("dev-2", -1.0f), 0.0f);
}

TEST(EngineState, corruptEffectsDataIsReplacedOnlyByTheNextSetFX) {
    EngineMachine m;
    m.defaults->setData("sourceFX", QByteArray("\xff\xfe garbage"));
    AudioEngine& engine = m.relaunch();
    // Changing a gain writes only its own key. If it rewrote everything, the unreadable effects
    // bytes would be replaced by an empty map.
    engine.setGain(0.5f, m.music);
    EXPECT_EQ(m.defaults->data("sourceFX"), QByteArray("\xff\xfe garbage"));
    engine.setFX(reverb(), m.music);
    EXPECT_EQ(m.relaunch().fx(m.music), reverb());
}

TEST(EngineState, unreadableSelectionIsAbsent) {
    EngineMachine m;
    m.defaults->setValue("monitoringSelection", 42.0);
    EXPECT_FALSE(m.make().monitoringSelection());
}

TEST(EngineState, everyAssignmentNotifiesEvenWhenUnchanged) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    QSignalSpy headphone(&engine, &AudioEngine::headphoneVolumeChanged);
    QSignalSpy stream(&engine, &AudioEngine::streamVolumeChanged);
    QSignalSpy selection(&engine, &AudioEngine::monitoringSelectionChanged);
    QSignalSpy gains(&engine, &AudioEngine::gainsChanged);
    QSignalSpy bypass(&engine, &AudioEngine::fxBypassedChanged);
    QSignalSpy error(&engine, &AudioEngine::lastErrorChanged);
    // Each value equals the one already held, so a setter that signals only on a change would
    // leave its spy at 0. Two rounds must give exactly two signals, including the repeated error.
    for (int i = 0; i < 2; ++i) {
        engine.setHeadphoneVolume(1.0f);
        engine.setStreamVolume(1.0f);
        engine.setMonitoringSelection(std::nullopt);
        engine.setGain(1.0f, m.music);
        engine.setFxBypassed(false);
        engine.start(); // no source: the same error twice
    }
    for (QSignalSpy* spy : {&headphone, &stream, &selection, &gains, &bypass, &error})
        EXPECT_EQ(spy->count(), 2);
}

TEST(EngineState, propertiesReadFromQml) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setGain(0.5f, m.music);
    engine.setFX(reverb(), m.music);
    engine.add(m.music);
    EXPECT_EQ(engine.property("gains").toMap().value(m.music.id()).toFloat(), 0.5f);
    // The tolerance covers 0.3f widened to double, which is off from 0.3 by about 1e-8.
    EXPECT_NEAR(engine.property("fxParams")
                    .toMap()
                    .value(m.music.id())
                    .toMap()
                    .value("reverbMix")
                    .toDouble(),
                0.3, 1e-6);
    EXPECT_EQ(engine.property("sources").toList().value(0).value<AudioSource>(), m.music);
    EXPECT_EQ(engine.property("lastError").toString(), QString());
    EXPECT_TRUE(engine.setProperty("monitoringSelection", "headphones"));
    EXPECT_EQ(engine.monitoringSelection(), "headphones");
    // Through the property an empty string stands for no selection, and an absent lastError
    // likewise reads as an empty string.
    EXPECT_TRUE(engine.setProperty("monitoringSelection", ""));
    EXPECT_FALSE(engine.monitoringSelection());
    EXPECT_TRUE(engine.setProperty("headphoneVolume", 0.25));
    EXPECT_EQ(m.defaults->number("headphoneVolume"), 0.25);
}

TEST(EngineState, bindingsHoldTheEngineWeakly) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    // A binding looks its value up in the engine on each call, so it sees changes made after it
    // was created.
    const GainBinding gain = engine.gainBinding(m.music);
    const FXBinding fx = engine.fxBinding(m.music);
    const MuteDirectBinding mute = engine.muteDirectBinding(m.music);
    EXPECT_EQ(gain.value(), 1.0f);
    gain.setValue(0.25f);
    fx.setValue(reverb());
    mute.setValue(true);
    EXPECT_EQ(engine.gains().value(m.music.id()), 0.25f);
    EXPECT_EQ(gain.value(), 0.25f);
    EXPECT_EQ(fx.value(), reverb());
    EXPECT_TRUE(mute.value());

    // From here the bindings have no engine. Reads give the defaults of 1, neutral effects and not
    // muted, and a write is dropped, so the stored gain must still be 0.25.
    m.engine.reset();
    EXPECT_EQ(gain.value(), 1.0f);
    EXPECT_EQ(fx.value(), FXParams{});
    EXPECT_FALSE(mute.value());
    gain.setValue(0.5f); // does nothing
    EXPECT_EQ(m.defaults->dictionary("sourceGains")->value(m.music.id()).toDouble(), 0.25);
}

} // namespace
} // namespace velmora
