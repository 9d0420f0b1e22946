/*
 * Drives a complete audio engine on simulated hardware through starts, failures, stops, device
 * changes and applications that come and go. Audio moves only when a test calls advance with a
 * number of frames, while timers and device notices need the Qt event loop, so the tests shorten a
 * timer and then wait on a condition or a signal. Tap ids and graph pointers serve as identity: an
 * unchanged one means that part was not rebuilt. Running clients, taps and aggregate devices are
 * read from the hardware to see what the engine really holds.
 */
#include "EngineMachine.h"
#include "capture/SourceCapture.h"
#include "capture/VelmoraError.h"
#include "rt/RingSetBox.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::EngineMachine;
using Op = SimulatedAudioHardware::Operation;

TEST(EngineLifecycle, startWithoutSourceAsksForOneAndKeepsARunningEngineRunning) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.start();
    EXPECT_EQ(engine.lastError(), "Choisir d'abord une source");
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);

    engine.add(m.music);
    engine.start();
    ASSERT_TRUE(engine.isRunning());
    // Emptying the list this way does not touch the running capture, so the refused start that
    // follows finds one still playing. Removing the last source with remove, in contrast, stops
    // the engine.
    engine.setSources({});
    engine.start();
    EXPECT_EQ(engine.lastError(), "Choisir d'abord une source");
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.captures().size(), 1u);
}

// The source itself is healthy in these cases, so the error text can only come from opening the
// stream output. After the refusal no capture, tap or running client may remain.
TEST(EngineLifecycle, streamOutputFailuresStopTheEngineBeforeAnyCapture) {
    struct Case {
        const char* name;
        std::function<void(EngineMachine&)> inject;
        QString text;
    };
    const std::vector<Case> cases = {
        {"no virtual microphone", [](auto& m) { m.hardware.removeDevice(m.virtualMic); },
         QString::fromUtf8("Micro virtuel introuvable — réinstalle Velmora (le driver a "
                           "peut-être été supprimé).")},
        {"no audio unit", [](auto& m) { m.hardware.setAudioUnitsAvailable(false); },
         QString::fromUtf8("Unité audio indisponible")},
        {"device not bound",
         [](auto& m) { m.hardware.failOperation(Op::setCurrentDevice, -66, m.virtualMic); },
         QStringLiteral("Impossible d'assigner la sortie (err -66)")},
        {"graph does not start",
         [](auto& m) { m.hardware.failGraphStarts(QStringLiteral("Device busy.")); },
         QStringLiteral("Device busy.")},
    };
    // Injected failures and removed devices stay in force on a machine, so each case gets a fresh
    // one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineMachine m;
        AudioEngine& engine = m.make();
        engine.add(m.music);
        // The fault goes in after the engine exists and has its source, so that start is the call
        // that meets it.
        c.inject(m);
        engine.start();
        EXPECT_FALSE(engine.isRunning());
        EXPECT_EQ(engine.lastError(), c.text);
        EXPECT_TRUE(engine.captures().empty());
        EXPECT_FALSE(engine.outputEngine());
        EXPECT_TRUE(m.hardware.processTaps().empty());
        EXPECT_EQ(m.hardware.runningClientCount(), 0u);
    }
}

TEST(EngineLifecycle, successfulStartClearsThePreviousError) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    m.hardware.failGraphStarts(QStringLiteral("Device busy."));
    engine.start();
    // lastError tests false when there is no error. This checks that one was really recorded, as
    // otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(engine.lastError());
    m.hardware.clearFailures();
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_FALSE(engine.lastError());
}

TEST(EngineLifecycle, sourceListOperations) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    QSignalSpy running(&engine, &AudioEngine::isRunningChanged);

    engine.setPrimary(m.music); // empty list: becomes that one source
    EXPECT_EQ(engine.sources(), QList<AudioSource>{m.music});
    engine.add(m.call);
    engine.add(m.mic);
    // Adding a source equal to one in the list changes nothing, so the call keeps its single
    // place.
    engine.add(m.call);
    EXPECT_EQ(engine.sources(), (QList<AudioSource>{m.music, m.call, m.mic}));
    // The new primary is not taken out of its old place, so the microphone is now in the list
    // twice. That gives the removal below two equal elements to find.
    engine.setPrimary(m.mic); // replaces the first, keeps the others
    EXPECT_EQ(engine.sources(), (QList<AudioSource>{m.mic, m.call, m.mic}));
    engine.remove(m.mic); // every equal element
    EXPECT_EQ(engine.sources(), QList<AudioSource>{m.call});

    // Same key, different name: a different source.
    const AudioSource renamed =
        AudioSource::app(EngineMachine::kCallPID, "Call 2", "org.example.Call");
    engine.add(renamed);
    EXPECT_EQ(engine.sources().size(), 2);
    EXPECT_EQ(running.count(), 0); // nothing started while stopped
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
}

TEST(EngineLifecycle, setPrimaryWithTheSameSourceDoesNotRestart) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    // A capture that is rebuilt gets a new tap, so an unchanged tap id shows that it was left
    // alone.
    const AudioObjectID tap = engine.captures()[0]->tap()->tapID();
    engine.setPrimary(m.music);
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), tap);
    // A different primary does replace the first capture of the running engine.
    engine.setPrimary(m.call);
    EXPECT_EQ(engine.captures()[0]->source(), m.call);
}

TEST(EngineLifecycle, stopTearsEverythingDown) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    engine.add(m.mic);
    engine.start();
    EXPECT_EQ(m.hardware.runningClientCount(), 4u); // two captures, two outputs
    m.hardware.advance(4800);
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
    // Taps and aggregate devices live in the hardware, not in the engine, so an empty engine alone
    // would not show that they were destroyed.
    EXPECT_TRUE(m.hardware.processTaps().empty());
    EXPECT_TRUE(m.hardware.aggregateDevices().empty());
    EXPECT_FALSE(engine.outputEngine());
    EXPECT_FALSE(engine.monitorEngine());
    EXPECT_EQ(engine.sources().size(), 2); // the selection stays
    engine.stop();                         // harmless
}

TEST(EngineLifecycle, threeDefaultOutputChangesCauseOneRestartAfterTheLast) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    QSignalSpy running(&engine, &AudioEngine::isRunningChanged);
    const AudioObjectID tap = engine.captures()[0]->tap()->tapID();
    // Kept to compare addresses at the end: the same graph must still serve the virtual microphone
    // after the restart.
    const AudioGraph* stream = engine.outputEngine();
    // Asks the engine for its monitor at every call, because the restart may replace that graph
    // and a stored pointer would then dangle. No monitor was selected in this test, so the monitor
    // follows the default output.
    auto monitorDevice = [&] {
        return dynamic_cast<const SimulatedAudioGraph&>(*engine.monitorEngine()).output().device();
    };

    // The restart waits 0.5 s after the last change. Stretched to 10 s (and
    // made precise, so its remaining time is exact), no step of this test
    // outlasts it on a loaded machine; each change starts the wait anew.
    QTimer& restart = AudioEngineTestHook::restartTimer(engine);
    EXPECT_EQ(restart.interval(), 500);
    EXPECT_TRUE(restart.isSingleShot());
    restart.setInterval(10000);
    restart.setTimerType(Qt::PreciseTimer);
    // The last device must differ from the speakers, on which the monitor is playing, or the
    // rebuild at the end could not be told from no rebuild at all.
    for (AudioObjectID device : {m.headphones, m.speakers, m.headphones}) {
        // A renewed wait shows only once the running one has begun to elapse.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return restart.remainingTime() < restart.interval(); }, 20000));
        // In the first round the timer is idle, so before is -1 and any started wait exceeds it.
        // In later rounds before might be 9990, and only a wait begun again at 10000 can rise
        // above that.
        const int before = restart.remainingTime(); // -1 while idle
        m.hardware.setDefaultOutputDevice(device);
        ASSERT_TRUE(QTest::qWaitFor([&] { return restart.remainingTime() > before; }, 20000));
    }
    // Three changes have been announced, yet nothing has moved while the wait is still pending.
    EXPECT_EQ(monitorDevice(), m.speakers);
    // Setting the interval of an active QTimer restarts it, so it now fires at the next pass of
    // the event loop instead of after the 10 s.
    restart.setInterval(0); // the wait is over
    // Only what the default output decides was rebuilt: the monitor followed
    // it, the stream output and the tap kept running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorDevice() == m.headphones; }, 20000));
    QCoreApplication::sendPostedEvents(); // whatever the rebuild queued
    EXPECT_FALSE(restart.isActive());
    // No signal means that the engine did not pass through a stop and a start on the way.
    EXPECT_EQ(running.count(), 0);
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.outputEngine(), stream);
    EXPECT_TRUE(engine.outputEngine()->isRunning());
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), tap);
}

TEST(EngineLifecycle, aDefaultOutputChangeGivesRunningTapsTheScaleOfTheNewDevice) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    // The low gain keeps the scaled mix below the limiter: 4 x 0.3 x 0.2 is 0.24, while at unity
    // gain 1.2 would pass the ceiling of about 0.89 and the amplitude would no longer show the
    // scale.
    engine.setGain(0.2f, m.music);
    engine.start();
    const AudioGraph* monitor = engine.monitorEngine();
    EXPECT_EQ(engine.captures()[0]->tap()->scale(), 1.0f);

    m.hardware.setDefaultOutputDevice(m.interface); // 8 outputs: K = 4
    // The change is announced through the event loop, which has not run yet, so the restart it
    // causes already uses the zero interval.
    AudioEngineTestHook::restartTimer(engine).setInterval(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.captures()[0]->tap()->scale() == 4.0f; }));
    EXPECT_EQ(engine.monitorEngine(), monitor) << "a chosen, connected monitor stays";

    // The mix follows at once: 4 x the tone at its gain.
    m.hardware.advance(9600);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.virtualMic, 0, 4800), 440.0), 4.0 * 0.3 * 0.2, 0.002);
}

TEST(EngineLifecycle, aDefaultOutputChangeAfterTheStreamOutputStoppedRebuildsEverything) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    // Losing its device stops the stream output's graph but not the engine, which goes on until
    // something makes it rebuild.
    m.hardware.removeDevice(m.virtualMic);
    EXPECT_FALSE(engine.outputEngine()->isRunning());

    AudioEngineTestHook::restartTimer(engine).setInterval(0);
    m.hardware.setDefaultOutputDevice(m.headphones);
    // With the stream output stopped, refreshing the monitor alone is not enough. The full rebuild
    // looks for the virtual microphone again, does not find it, and ends the run with that error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isRunning(); }));
    EXPECT_EQ(engine.lastError(), VelmoraError::noVirtualMic().description());
}

TEST(EngineLifecycle, defaultOutputChangeWhileStoppedRestartsNothing) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    QSignalSpy running(&engine, &AudioEngine::isRunningChanged);
    // Spying and changing the device happen without a start, so both checks below must find the
    // engine untouched.
    m.hardware.setDefaultOutputDevice(m.headphones);
    QCoreApplication::sendPostedEvents(); // the change is announced through the event loop
    EXPECT_FALSE(AudioEngineTestHook::restartTimer(engine).isActive());
    EXPECT_EQ(running.count(), 0);
}

TEST(EngineLifecycle, aPendingRestartAfterStopDoesNothing) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    QTimer& restart = AudioEngineTestHook::restartTimer(engine);
    m.hardware.setDefaultOutputDevice(m.headphones);
    // The restart has to be pending before the stop, or the test would not reach the case it is
    // about.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restart.isActive(); }, 20000));
    engine.stop();
    QSignalSpy fired(&restart, &QTimer::timeout);
    restart.setInterval(0);
    // Stop may or may not disarm the timer, and both are accepted. If it is still active, it is
    // made to fire so that its effect on a stopped engine is really seen.
    if (restart.isActive()) {
        ASSERT_TRUE(fired.wait(20000));
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
}

TEST(EngineLifecycle, directMuteRestartsOnlyThatCaptureWithANewTap) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones")); // the speakers hear only the apps
    engine.add(m.music);
    engine.add(m.call);
    engine.start();
    // Both taps are noted, since only the one of the muted source may change.
    const AudioObjectID musicTap = engine.captures()[0]->tap()->tapID();
    const AudioObjectID callTap = engine.captures()[1]->tap()->tapID();

    engine.setDirectMuted(true, m.call);
    EXPECT_EQ(engine.captures()[0]->tap()->tapID(), musicTap);
    const ProcessTap* tap = engine.captures()[1]->tap();
    ASSERT_TRUE(tap);
    // The mute behaviour belongs to the description a tap is created with, so muting replaces the
    // tap instead of altering it.
    EXPECT_NE(tap->tapID(), callTap);
    EXPECT_EQ(m.hardware.tapDescription(tap->tapID())->muteBehavior,
              TapMuteBehavior::mutedWhenTapped);
    // Twice the measured window is played, so the last 4800 frames leave out the moments around
    // the restart.
    m.hardware.advance(9600);
    // The call's 1000 Hz tone is gone from the speakers but still reaches the virtual microphone
    // at 0.2, while the music's 440 Hz goes on playing directly at 0.3.
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.speakers, 0, 4800), 1000.0), 0.0, 0.001);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.speakers, 0, 4800), 440.0), 0.3, 0.001);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.virtualMic, 0, 4800), 1000.0), 0.2, 0.001);

    // A restart that fails is dropped: the capture stays, stopped and silent.
    m.hardware.failOperation(Op::createProcessTap, -1);
    // Unmuting needs another new tap, and its creation now fails. The engine keeps running for the
    // music and reports no error.
    engine.setDirectMuted(false, m.call);
    EXPECT_EQ(engine.captures().size(), 2u);
    EXPECT_FALSE(engine.captures()[1]->isRunning());
    EXPECT_FALSE(engine.lastError());
    EXPECT_TRUE(engine.isRunning());
}

TEST(EngineLifecycle, capturesGetTheStoredSettingsAndTheBypassFlag) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    // Settings are stored under the source, not in a capture, so they can be given before the
    // source is even in the list.
    engine.setGain(0.25f, m.music); // stored while nothing runs
    engine.setDirectMuted(true, m.music);
    engine.add(m.music);
    engine.start();
    ASSERT_EQ(engine.captures().size(), 1u);
    EXPECT_EQ(engine.captures()[0]->gainBox().get(), 0.25f);
    EXPECT_TRUE(engine.captures()[0]->muteDirect());
    m.hardware.advance(9600);
    // The tone of 0.3 passes the stored gain of 0.25 and arrives at 0.075.
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.virtualMic, 0, 4800), 440.0), 0.3 * 0.25, 0.001);

    // Bypass set while stopped reaches the captures the next start creates.
    engine.stop();
    // About half the amplitude: -6 dB is a factor of 0.501.
    FXParams half;
    half.autoGain = false;
    half.manualDB = -6.0f;
    engine.setFX(half, m.music);
    engine.setFxBypassed(true);
    engine.start();
    m.hardware.advance(9600);
    // Still 0.075: the bypass leaves the gain in place and skips the -6 dB. A capture that missed
    // the flag would give about 0.0375.
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.virtualMic, 0, 4800), 440.0), 0.3 * 0.25, 0.001);
    engine.setFxBypassed(false);
    // A whole second lets the manual gain settle before the window is measured. The tolerance
    // below also covers the difference between 0.501 and 0.5.
    m.hardware.advance(48000);
    EXPECT_NEAR(testing::amplitudeAt(m.tail(m.virtualMic, 0, 4800), 440.0), 0.3 * 0.25 * 0.5,
                0.002);
}

TEST(EngineLifecycle, sourcesSharingAKeyShareSettingsAndOnlyTheFirstCaptureFollows) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    // Has the same key as the music but another name, so add treats it as a separate source while
    // both use one entry of settings.
    const AudioSource twin =
        AudioSource::app(EngineMachine::kMusicPID, "Music (2)", "org.example.Music");
    engine.add(m.music);
    engine.add(twin);
    engine.start();
    ASSERT_EQ(engine.captures().size(), 2u);
    engine.setGain(0.5f, twin);
    // The gain set through the twin is found under the music's id, as the two share it.
    EXPECT_EQ(engine.gains().value(m.music.id()), 0.5f);
    // The running captures are searched by key and the first match alone is updated, so the twin's
    // own capture stays at 1.
    EXPECT_EQ(engine.captures()[0]->gainBox().get(), 0.5f);
    EXPECT_EQ(engine.captures()[1]->gainBox().get(), 1.0f);
}

// Lets the engine look for its sources' applications and devices once.
void rebind(AudioEngine& engine) {
    QTimer& timer = AudioEngineTestHook::rebindTimer(engine);
    // The spy must exist before the interval changes, or the timeout could go by uncounted.
    QSignalSpy looked(&timer, &QTimer::timeout);
    // A running QTimer restarts with its new interval, so the look happens as soon as the event
    // loop turns. The interval stays at zero afterwards.
    timer.setInterval(0);
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(looked.wait(20000));
}

TEST(EngineLifecycle, anApplicationThatQuitsIsAbsentAndRejoinsUnderItsNewProcess) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.add(m.call);
    engine.setGain(0.5f, m.music);
    engine.start();
    ASSERT_EQ(engine.captures().size(), 2u);
    EXPECT_TRUE(engine.absentSources().isEmpty());
    // A look that finds every source where it was must leave the captures alone.
    rebind(engine);
    EXPECT_EQ(engine.captures().size(), 2u) << "nothing changed: nothing rebuilt";

    m.hardware.removeProcess(EngineMachine::kMusicPID);
    rebind(engine);
    EXPECT_TRUE(engine.isRunning());
    // An absent source stays in the engine's list and is reported by its id. Only its capture
    // goes.
    EXPECT_EQ(engine.absentSources(), QStringList{m.music.id()});
    ASSERT_EQ(engine.captures().size(), 1u);
    EXPECT_EQ(engine.captures()[0]->source(), m.call) << "the other one plays on";
    // The stream output reads one ring for each capture, so the ring of the departed application
    // must leave the mix together with its capture.
    EXPECT_EQ(engine.streamRings()->snapshot().size(), 1u);

    // The application returns under another process id, as it does after a relaunch.
    m.addApp(777, "Music", StereoSignal::sine(440.0, 0.3f));
    rebind(engine);
    EXPECT_TRUE(engine.absentSources().isEmpty());
    ASSERT_EQ(engine.captures().size(), 2u);
    const SourceCapture& music = *engine.captures()[0];
    // source() stays the one the user chose, with its old process id, while boundSource() names
    // the process now being captured.
    EXPECT_EQ(music.source(), m.music) << "the same source, in its place";
    EXPECT_EQ(music.boundSource().pid(), 777);
    EXPECT_FLOAT_EQ(music.gainBox().get(), 0.5f) << "with its settings";
    EXPECT_EQ(engine.streamRings()->snapshot().size(), 2u);

    engine.stop();
    EXPECT_TRUE(engine.absentSources().isEmpty()) << "nothing is absent while stopped";
}

TEST(EngineLifecycle, anApplicationWithoutBundleIdentifierRejoinsOnlyAsThatProcess) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    // The key holds nothing but the process id, so there is no lasting identity by which a later
    // process could be recognised.
    const AudioSource tool = AudioSource::app(900, "Tool", "pid.900");
    SimulatedProcess p;
    p.pid = 900;
    p.name = "Tool";
    p.playing = true;
    m.hardware.addProcess(p);
    engine.add(tool);
    engine.add(m.call);
    engine.start();
    m.hardware.removeProcess(900);
    // Same name, other process: the name is not enough to take this one for the tool.
    p.pid = 901;
    m.hardware.addProcess(p);
    rebind(engine);
    EXPECT_EQ(engine.absentSources(), QStringList{tool.id()});
}

TEST(EngineLifecycle, aDeviceComingBackUnderAnotherIdIsFoundByItsUID) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.mic);
    engine.add(m.music);
    engine.start();
    ASSERT_EQ(engine.captures().size(), 2u);

    // The microphone is the first source and the music stays, so this also checks that a returning
    // device goes back to its place before the others.
    m.hardware.removeDevice(m.microphone);
    rebind(engine);
    EXPECT_EQ(engine.absentSources(), QStringList{m.mic.id()});
    // Another device now has the old id's place in the list: never taken
    // for the microphone.
    const AudioObjectID back = m.hardware.addDevice(
        {"Built-in Microphone", "builtin-mic", kTransportBuiltIn, {1}, {}, 48000.0, 512});
    // Guards the premise: if the simulation reused the old id, finding the device by that id would
    // pass unnoticed.
    ASSERT_NE(back, m.microphone);
    rebind(engine);
    EXPECT_TRUE(engine.absentSources().isEmpty());
    ASSERT_EQ(engine.captures().size(), 2u);
    EXPECT_EQ(engine.captures()[0]->source(), m.mic);
    // The chosen source still compares equal to the old microphone, and only the bound one carries
    // the new device id.
    EXPECT_EQ(engine.captures()[0]->boundSource().deviceID(), back);
}

TEST(EngineLifecycle, aRebuildWithNoSourceThereKeepsRunningUntilOneIsBack) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    // The only source goes first, so the rebuild below finds an output to open but nothing to
    // capture.
    m.hardware.removeProcess(EngineMachine::kMusicPID);
    // As after a server restart: every device is new, so the default-output
    // change rebuilds the whole engine.
    m.hardware.removeDevice(m.virtualMic);
    m.hardware.addDevice(
        {"Velmora Virtual Microphone", "velmora-vmic", kTransportVirtual, {2}, {2}, 48000.0, 512});
    QTimer& restart = AudioEngineTestHook::restartTimer(engine);
    // Waiting for the timeout itself is needed here, because the engine runs before and after the
    // rebuild and its state would not show that it took place.
    QSignalSpy rebuilt(&restart, &QTimer::timeout);
    restart.setInterval(0);
    m.hardware.setDefaultOutputDevice(m.headphones);
    ASSERT_TRUE(rebuilt.wait(20000));
    // A rebuild the engine makes by itself tolerates having no capture, since the stream output is
    // up and the source may return. The user's start at the end of the test does not.
    EXPECT_TRUE(engine.isRunning()) << "a running engine waits for its source";
    EXPECT_TRUE(engine.captures().empty());
    EXPECT_EQ(engine.absentSources(), QStringList{m.music.id()});
    EXPECT_TRUE(engine.lastError()) << "and says why";

    m.addApp(778, "Music", StereoSignal::sine(440.0, 0.3f));
    // The look for returning sources is what fills the empty engine again, without another start.
    rebind(engine);
    EXPECT_EQ(engine.captures().size(), 1u);
    EXPECT_TRUE(engine.absentSources().isEmpty());
    EXPECT_FALSE(engine.lastError()) << "its line goes when it is back";

    // A start by the user still stops when nothing can be captured.
    m.hardware.removeProcess(778);
    engine.start();
    EXPECT_FALSE(engine.isRunning());
}

} // namespace
} // namespace velmora
