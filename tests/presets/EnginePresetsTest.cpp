/*
 * Tests how a preset is taken from the audio engine and applied back to it, with simulated
 * hardware and a simulated workspace underneath. A snapshot stores identities that outlast a run,
 * such as device UIDs and bundle identifiers, and apply() resolves them to what is present now.
 * Sources that are found replace the engine's list at once; closed applications may be launched
 * and join later, after a settling delay on the event loop. What cannot be found is reported
 * through the engine's last error unless the call is quiet. The closing tests go through
 * PresetStore, which restores the active preset at start.
 */
#include "presets/EnginePresets.h"

#include "capture/SourceCapture.h"
#include "engine/AudioEngine.h"
#include "platform/LaunchThenJoin.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "presets/PresetStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace velmora {
namespace {

SimulatedDevice device(const QString& name, const QString& uid, std::uint32_t inputs,
                       std::uint32_t outputs, std::uint32_t transport = kTransportBuiltIn) {
    SimulatedDevice d;
    d.name = name;
    d.uid = uid;
    d.transportType = transport;
    // Each count becomes one stream with that many channels; zero leaves the device without a
    // stream in that direction.
    if (inputs) d.inputStreams = {inputs};
    if (outputs) d.outputStreams = {outputs};
    return d;
}

PresetSource appSource(const QString& name, const QString& bundleID, float gain = 1.0f) {
    PresetSource s;
    s.kind = PresetSource::Kind::app;
    s.name = name;
    s.bundleID = bundleID;
    s.gain = gain;
    return s;
}

// A uid of nullopt describes a device whose identity could not be recorded, which can never be
// found again.
PresetSource deviceSource(const QString& name, std::optional<QString> uid, float gain = 1.0f) {
    PresetSource s;
    s.kind = PresetSource::Kind::device;
    s.name = name;
    s.deviceUID = uid;
    s.gain = gain;
    return s;
}

FXParams warmFX() {
    FXParams fx;
    fx.lowcut = 1;
    fx.tilt = -0.3f;
    fx.reverbMix = 0.2f;
    return fx;
}

// A machine with speakers, the virtual microphone, a microphone, a four-input
// interface, one running application and two installed but closed ones.
class EnginePresetsTest : public ::testing::Test {
protected:
    static constexpr std::int32_t kMusicPID = 601;

    EnginePresetsTest() {
        hardware.setDefaultOutputDevice(speakers);
        // Making the speakers the default output may leave notifications queued; they are drained
        // here so that the new engine does not receive them.
        QCoreApplication::processEvents(); // before the engine listens
        engine = std::make_unique<AudioEngine>(hardware, workspace, defaults);
        presets = std::make_unique<EnginePresets>(*engine, hardware, workspace);
        SimulatedProcess music;
        music.pid = kMusicPID;
        music.name = "Musique";
        music.bundleIdentifier = "org.example.Music";
        music.playing = true;
        music.signal = StereoSignal::sine(440.0, 0.3f);
        // Added after the engine exists, so the tests start with one running application that the
        // engine did not see at construction.
        hardware.addProcess(music);
        workspace.addApplicationFile({"/usr/share/applications/org.example.Notes.desktop",
                                      "org.example.Notes", "Notes", std::nullopt, std::nullopt});
        // The last field makes each launch of this application fail with that text.
        workspace.addApplicationFile({"/usr/share/applications/org.example.Broken.desktop",
                                      "org.example.Broken", "Broken", std::nullopt, "Exec failed"});
    }

    // The presets object is still alive at this point, so its own destruction must not rely on the
    // engine.
    ~EnginePresetsTest() override { engine.reset(); } // graphs go before the hardware

    // Waits out the delay after which launched applications join: for checks
    // that nothing more happens. A loaded machine can only make it longer.
    void waitOutLaunches() { QTest::qWait(kLaunchSettleMilliseconds + 300); }
    // Waits, within a generous bound, for `done`.
    template <class Done> bool waitFor(Done done) { return QTest::qWaitFor(done, 20000); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    // The order of these members matters: the devices below are added by their initialisers, so
    // the hardware has to exist first, and the sources at the end need the device IDs.
    SimulatedAudioHardware hardware;
    SimulatedWorkspace workspace{hardware};
    AudioObjectID speakers = hardware.addDevice(device("Haut-parleurs", "builtin-out", 0, 2));
    AudioObjectID virtualMic = hardware.addDevice(
        device("Velmora Virtual Microphone", "velmora-vmic", 2, 2, kTransportVirtual));
    AudioObjectID microphone = hardware.addDevice(device("Micro intégré", "builtin-mic", 1, 0));
    AudioObjectID interface =
        hardware.addDevice(device("Studio 4", "studio-4", 4, 2, kTransportUSB));
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<EnginePresets> presets;

    const AudioSource music = AudioSource::app(kMusicPID, "Musique", "org.example.Music");
    const AudioSource mic = AudioSource::device(microphone, "Micro intégré");
    // Channels count from 1: first 3 with count 2 means inputs 3 and 4 of the four.
    const AudioSource guitar = AudioSource::deviceChannels(interface, 3, 2, "Entrée 3-4 Studio 4");
};

TEST_F(EnginePresetsTest, SnapshotRecordsStableIdentitiesAndLeavesNeutralEffectsOut) {
    engine->setSources({music, mic, guitar});
    engine->setGain(0.4f, music);
    engine->setGain(1.8f, guitar);
    engine->setFX(warmFX(), guitar);
    // Neutral effects are set explicitly here, yet the expected microphone entry below carries no
    // effects at all.
    engine->setFX(FXParams{}, mic);
    engine->setHeadphoneVolume(0.7f);
    engine->setStreamVolume(0.9f);

    const Preset preset = presets->snapshotPreset("Live");
    EXPECT_EQ(preset.name, "Live");
    EXPECT_FALSE(preset.id.isNull());
    // Two snapshots of the same setup and name are still separate presets, each with its own id.
    EXPECT_NE(presets->snapshotPreset("Live").id, preset.id);
    EXPECT_EQ(preset.headphoneVolume, 0.7f);
    EXPECT_EQ(preset.streamVolume, 0.9f);

    PresetSource expectedMusic = appSource("Musique", "org.example.Music", 0.4f);
    PresetSource expectedMic = deviceSource("Micro intégré", "builtin-mic");
    PresetSource expectedGuitar = deviceSource("Entrée 3-4 Studio 4", "studio-4", 1.8f);
    expectedGuitar.kind = PresetSource::Kind::deviceChannels;
    expectedGuitar.first = 3;
    expectedGuitar.count = 2;
    expectedGuitar.fx = warmFX();
    EXPECT_EQ(preset.sources, (QList<PresetSource>{expectedMusic, expectedMic, expectedGuitar}));

    // When the UID cannot be read the source stays in the snapshot, at its place, without an
    // identity.
    hardware.failOperation(SimulatedAudioHardware::Operation::deviceUID, -1, microphone);
    EXPECT_FALSE(presets->snapshotPreset("Live").sources[1].deviceUID);
}

TEST_F(EnginePresetsTest, SnapshotThenApplyReproducesTheSetup) {
    engine->setSources({music, mic, guitar});
    engine->setGain(0.4f, music);
    engine->setFX(warmFX(), guitar);
    engine->setHeadphoneVolume(0.7f);
    engine->setStreamVolume(0.9f);
    const Preset preset = presets->snapshotPreset("Live");

    // Sources, gain, effects, both volumes and the error are all moved away from the snapshot, so
    // a value that apply() forgot would show below.
    const AudioSource other = AudioSource::device(interface, "Studio 4");
    engine->setSources({other});
    engine->setGain(0.1f, music);
    engine->setFX(FXParams{}, guitar);
    engine->setHeadphoneVolume(0.2f);
    engine->setStreamVolume(0.3f);
    engine->setLastError(QString("ancienne erreur"));

    // The two flags are, in order, whether closed applications are launched and whether missing
    // sources are kept quiet.
    presets->apply(preset, true, false);
    EXPECT_EQ(engine->sources(), (QList<AudioSource>{music, mic, guitar}));
    EXPECT_EQ(engine->gains().value(music.id()), 0.4f);
    EXPECT_EQ(engine->gains().value(mic.id()), 1.0f);
    EXPECT_EQ(engine->fx(guitar), warmFX());
    // The snapshot stored no effects for this source, which on applying means neutral ones.
    EXPECT_TRUE(engine->fx(music).isNeutral());
    EXPECT_EQ(engine->headphoneVolume(), 0.7f);
    EXPECT_EQ(engine->streamVolume(), 0.9f);
    // Nothing is missing, so an apply that is not quiet also clears the old error.
    EXPECT_FALSE(engine->lastError());
    EXPECT_FALSE(engine->isRunning()) << "a stopped engine stays stopped";
    EXPECT_EQ(presets->snapshotPreset("Live").sources, preset.sources);
}

TEST_F(EnginePresetsTest, OfSeveralProcessesOfAnApplicationTheOnePlayingIsChosen) {
    engine->setSources({music});
    const Preset preset = presets->snapshotPreset("Live");
    // The older process has no sound; a newer one with sound, but silent
    // now, comes before it, and the newest, playing, before both.
    hardware.setProcessHasAudioObject(kMusicPID, false);
    for (const auto& [pid, playing] : {std::pair{602, false}, std::pair{603, true}}) {
        SimulatedProcess p;
        p.pid = pid;
        p.name = "Musique";
        p.bundleIdentifier = "org.example.Music";
        p.playing = playing;
        hardware.addProcess(p);
    }
    // The candidates are 601 without sound, 602 with sound but silent, and 603 playing; playing
    // wins.
    presets->apply(preset, false, false);
    ASSERT_EQ(engine->sources().size(), 1);
    EXPECT_EQ(engine->sources()[0].pid(), 603);

    // With nothing playing the choice falls to 602. The older 601 is still passed over because it
    // has no audio object.
    hardware.setProcessPlaying(603, false);
    presets->apply(preset, false, false);
    EXPECT_EQ(engine->sources()[0].pid(), 602) << "the first with sound";
}

TEST_F(EnginePresetsTest, MissingSourcesAreListedInPresetOrderUnlessQuiet) {
    // The device is present, but a channel range without a count cannot be resolved, so the source
    // counts as missing.
    PresetSource noRange = deviceSource("Plage perdue", "studio-4");
    noRange.kind = PresetSource::Kind::deviceChannels;
    noRange.first = 1; // count absent
    PresetSource noBundle = appSource("Sans identifiant", "");
    noBundle.bundleID.reset();
    Preset preset;
    // Two of the seven sources can be found. They sit between the missing ones, so the report
    // shows that preset order is kept.
    preset.sources = {
        deviceSource("Ancien micro", "gone-mic"), appSource("Lecteur", "org.example.Music", 0.5f),
        deviceSource("Sans UID", std::nullopt),   noRange,
        deviceSource("Micro", "builtin-mic"),     noBundle,
        appSource("Sans bundle", "pid.4711"),
    };
    struct Case {
        bool launchClosedApps;
        bool quiet;
        std::optional<QString> lastError;
    };
    // The last name, "Sans bundle", is the difference between the first two rows. It has an
    // identifier, so without launching it passes as a closed application and goes unmentioned;
    // with launching no installed file matches it, so it is missing. "Sans identifiant" has none
    // and is reported either way. Quiet calls leave the old error as it was.
    const Case cases[] = {
        {true, false,
         "Introuvable : Ancien micro, Sans UID, Plage perdue, Sans identifiant, Sans bundle"},
        {false, false, "Introuvable : Ancien micro, Sans UID, Plage perdue, Sans identifiant"},
        {true, true, "ancienne erreur"},
        {false, true, "ancienne erreur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.launchClosedApps << c.quiet);
        // Each round starts from another setup and an old error, so the results cannot be left
        // over from the round before.
        engine->setSources({guitar});
        engine->setLastError(QString("ancienne erreur"));
        presets->apply(preset, c.launchClosedApps, c.quiet);
        const AudioSource player = AudioSource::app(kMusicPID, "Lecteur", "org.example.Music");
        const AudioSource micro = AudioSource::device(microphone, "Micro");
        EXPECT_EQ(engine->sources(), (QList<AudioSource>{player, micro}))
            << "the stored name, and the old setup is gone";
        EXPECT_EQ(engine->gains().value(player.id()), 0.5f);
        EXPECT_EQ(engine->lastError(), c.lastError);
    }

    // Even when no source is found the old list is replaced, here by an empty one.
    preset.sources = {deviceSource("Ancien micro", "gone-mic")};
    presets->apply(preset, true, false);
    EXPECT_TRUE(engine->sources().isEmpty());
}

TEST_F(EnginePresetsTest, ARunningEngineIsRestartedOnTheNewSources) {
    engine->setSources({mic});
    engine->start();
    ASSERT_TRUE(engine->isRunning()) << engine->lastError().value_or("").toStdString();

    Preset preset;
    preset.sources = {appSource("Musique", "org.example.Music"),
                      deviceSource("Micro intégré", "builtin-mic")};
    presets->apply(preset, false, false);
    EXPECT_TRUE(engine->isRunning());
    // One capture per source shows that the engine really runs on the new list, not just that the
    // list was set.
    ASSERT_EQ(engine->captures().size(), 2u);
    EXPECT_EQ(engine->captures()[0]->source(), music);
    EXPECT_FALSE(engine->lastError());

    // The restart does not wipe the report of what is missing.
    preset.sources.append(deviceSource("Ancien micro", "gone-mic"));
    presets->apply(preset, false, false);
    EXPECT_EQ(engine->captures().size(), 2u);
    EXPECT_EQ(engine->lastError(), QString("Introuvable : Ancien micro"));

    // Nor does a source that fails to start: both are reported, one per line.
    hardware.failOperation(SimulatedAudioHardware::Operation::createProcessTap, -4);
    presets->apply(preset, false, false);
    EXPECT_EQ(engine->captures().size(), 1u);
    ASSERT_TRUE(engine->lastError());
    EXPECT_TRUE(engine->lastError()->startsWith("Introuvable : Ancien micro\nMusique : "))
        << engine->lastError()->toStdString();
}

TEST_F(EnginePresetsTest, APresetWithNothingPresentStopsARunningEngine) {
    engine->setSources({mic});
    engine->start();
    ASSERT_TRUE(engine->isRunning());

    Preset preset;
    preset.sources = {deviceSource("Ancien micro", "gone-mic")};
    // The old microphone source is not kept as a fallback: with an empty list there is nothing to
    // run, so the engine stops and the report remains.
    presets->apply(preset, false, false);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(engine->sources().isEmpty());
    EXPECT_TRUE(engine->captures().empty());
    EXPECT_EQ(engine->lastError(), QString("Introuvable : Ancien micro"));
}

TEST_F(EnginePresetsTest, ALaunchedApplicationJoinsAtItsPresetPositionOnceUp) {
    engine->setSources({mic});
    engine->start();
    ASSERT_TRUE(engine->isRunning());

    Preset preset;
    // The stored name differs from the installed one, "Notes", which shows below that the preset's
    // name is used.
    PresetSource notes = appSource("Mes notes", "org.example.Notes", 0.6f);
    notes.fx = warmFX();
    preset.sources = {notes, deviceSource("Micro intégré", "builtin-mic"),
                      appSource("Musique", "org.example.Music")};
    QElapsedTimer sinceApply;
    sinceApply.start();
    presets->apply(preset, true, false);
    // The sources already present are applied without waiting for the launch, and an application
    // being launched is not reported as missing.
    EXPECT_EQ(engine->sources(), (QList<AudioSource>{mic, music}));
    EXPECT_FALSE(engine->lastError());

    // Created after apply(), so the restart that apply() itself causes is not counted.
    QSignalSpy restarts(engine.get(), &AudioEngine::isRunningChanged);
    ASSERT_TRUE(waitFor([&] { return engine->sources().size() == 3; }));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceApply.elapsed(), kLaunchSettleMilliseconds * 95 / 100)
        << "not before the wait is over";

    const AudioSource launched =
        AudioSource::app(SimulatedWorkspace::kFirstLaunchedPID, "Mes notes", "org.example.Notes");
    // The application was first in the preset, so it goes in front of the two that were already
    // there.
    EXPECT_EQ(engine->sources(), (QList<AudioSource>{launched, mic, music}));
    EXPECT_EQ(engine->gains().value(launched.id()), 0.6f);
    EXPECT_EQ(engine->fx(launched), warmFX());
    EXPECT_GE(restarts.count(), 1) << "the running engine restarts for it";
    EXPECT_TRUE(engine->isRunning());
}

// Quiet only silences the missing list; a failed launch is always reported.
TEST_F(EnginePresetsTest, LaunchesPastTheEndJoinAtTheEndAndFailuresAreReported) {
    Preset preset;
    // Notes has index 2 in the preset, but when it joins the list holds just one source. The index
    // lies past the end, so it is appended.
    preset.sources = {deviceSource("Ancien micro", "gone-mic"), deviceSource("Autre", "gone-2"),
                      appSource("Notes", "org.example.Notes"),
                      appSource("Cassé", "org.example.Broken")};
    engine->setLastError(std::nullopt);
    presets->apply(preset, true, true);
    EXPECT_FALSE(engine->lastError());
    // The setup is changed between apply() and the join, so the late application has to fit into a
    // list that the preset did not create.
    engine->setSources({mic});
    // Waits for both the join and the failure report, in whichever order they arrive.
    ASSERT_TRUE(waitFor([&] { return engine->sources().size() == 2 && engine->lastError(); }));
    EXPECT_EQ(engine->sources().last().bundleID(), "org.example.Notes");
    EXPECT_EQ(engine->lastError(), QString("Impossible de lancer Cassé"));
    // A late join changes the list of a stopped engine but does not start it.
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(EnginePresetsTest, AnApplicationAddedMeanwhileIsNotAddedTwice) {
    engine->setSources({mic});
    engine->start();
    Preset preset;
    preset.sources = {deviceSource("Micro intégré", "builtin-mic"),
                      appSource("Notes", "org.example.Notes")};
    presets->apply(preset, true, false);
    // The process ID can be known in advance because this is the first launch in this workspace.
    const AudioSource launched =
        AudioSource::app(SimulatedWorkspace::kFirstLaunchedPID, "Notes", "org.example.Notes");
    // The application is up; the user adds it by hand.
    ASSERT_TRUE(waitFor([&] {
        const auto running = hardware.processes();
        return std::any_of(running.begin(), running.end(),
                           [&](const auto& p) { return p.pid == launched.pid(); });
    }));
    // The application is put first, whereas the preset has it second. If the late join inserted or
    // moved anything, the order would show it.
    engine->setSources({launched, mic});

    QSignalSpy restarts(engine.get(), &AudioEngine::isRunningChanged);
    waitOutLaunches();
    EXPECT_EQ(engine->sources(), (QList<AudioSource>{launched, mic}));
    // With nothing to add there must be no restart either, since that would interrupt the running
    // engine for nothing.
    EXPECT_EQ(restarts.count(), 0);
}

TEST_F(EnginePresetsTest, ALaunchCompletingAfterTheEngineIsGoneDoesNothing) {
    Preset preset;
    preset.sources = {appSource("Notes", "org.example.Notes")};
    presets->apply(preset, true, false);
    // The engine goes while the launch is still under way; the completion and the delayed join
    // then run without it.
    engine.reset();
    waitOutLaunches();
    // The two are the music process and the launched one, so the launch itself was not called off.
    EXPECT_EQ(hardware.processes().size(), 2u) << "launched, then nothing";
}

TEST_F(EnginePresetsTest, ClosedApplicationsAreNeitherLaunchedNorReportedAtRestore) {
    Preset preset;
    preset.sources = {appSource("Notes", "org.example.Notes"),
                      deviceSource("Micro intégré", "builtin-mic")};
    PresetStore store(defaults);
    // Saving also makes the preset the active one, which is why the second store has something to
    // restore.
    store.save(preset);
    // A second store over the same settings plays the part of the next run of the program.
    PresetStore restarted(defaults);
    engine->setLastError(QString("ancienne erreur"));

    restarted.restoreActive(*presets);
    EXPECT_EQ(engine->sources(), QList<AudioSource>{mic});
    // The old error survives although Notes is not running, so a restore neither reports nor
    // clears anything.
    EXPECT_EQ(engine->lastError(), QString("ancienne erreur"));

    // The list is emptied to make a second restore visible: if it ran again, the microphone would
    // be back.
    engine->setSources({});
    restarted.restoreActive(*presets);
    EXPECT_TRUE(engine->sources().isEmpty()) << "restored once per run";
    waitOutLaunches();
    // Only the music process is left after the full wait, so no launch was merely late.
    EXPECT_EQ(hardware.processes().size(), 1u) << "nothing launched";
}

TEST_F(EnginePresetsTest, NothingIsRestoredWithoutAnActivePreset) {
    PresetStore store(defaults);
    Preset preset;
    preset.sources = {deviceSource("Micro intégré", "builtin-mic")};
    store.save(preset);
    // Removing the active preset leaves none of its sources to restore.
    store.remove(preset.id);
    // This one stays in the store but is not active. Its volumes of 0.5 would be noticed if it
    // were applied, as the engine is expected to stay at 1.0.
    store.save(Preset{QUuid::createUuid(), "Autre", {}, 0.5f, 0.5f});
    store.setActiveID(std::nullopt);
    // Brings the cleared active preset into the shared settings before the second store reads
    // them.
    store.persist();

    engine->setSources({guitar});
    PresetStore restarted(defaults);
    restarted.restoreActive(*presets);
    EXPECT_EQ(engine->sources(), QList<AudioSource>{guitar});
    EXPECT_EQ(engine->headphoneVolume(), 1.0f);
}

} // namespace
} // namespace velmora
