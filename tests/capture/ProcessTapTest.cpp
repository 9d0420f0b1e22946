/*
 * Runs ProcessTap against simulated audio hardware and checks what it builds, what it delivers and
 * what it leaves behind. A test prepares the hardware, starts a tap on the machine's application
 * and usually advances the simulation by a block of 512 frames. The sound then shows up in the
 * stream ring and the monitor ring, and its peak in the level callback, while the hardware's lists
 * show the taps, aggregates, I/O procedures and running clients. A last test covers VelmoraError,
 * the exception in which a failed start carries its text.
 */
#include "capture/ProcessTap.h"

#include "CaptureMachine.h"
#include "capture/VelmoraError.h"

#include <QUuid>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

using testing::CaptureMachine;
using testing::drain;
using Op = SimulatedAudioHardware::Operation;

// Adds a level callback to the capture machine. The callback keeps a pointer to this object, so
// the machine must outlive its taps; the tests declare the machine first, which destroys the tap
// first. The peak starts at -1 so that a reported 0 can be told from no report.
struct TapMachine : CaptureMachine {
    float lastPeak = -1.0f;
    int levelReports = 0;

    std::unique_ptr<ProcessTap> tap(bool muteDirect = false) {
        return std::make_unique<ProcessTap>(hardware, rings(), gain, chain, muteDirect,
                                            [this](float peak) {
                                                lastPeak = peak;
                                                ++levelReports;
                                            });
    }
};

// Returns the caught error so that the caller can check its case and text. ADD_FAILURE does not
// leave the function, so an unexpected success still needs a return value; its engine case then
// also fails the caller's check for the tap case.
VelmoraError startError(ProcessTap& tap, std::int32_t pid) {
    try {
        tap.start(pid);
    } catch (const VelmoraError& error) {
        return error;
    }
    ADD_FAILURE() << "start succeeded";
    return VelmoraError::engine({});
}

// Each failing step, its text, and what it leaves behind until the tap is dropped.
struct FailureCase {
    const char* name;
    std::function<void(SimulatedAudioHardware&)> inject;
    QString text;
    // Counts expected in the hardware after the failed start, while the tap object still exists.
    std::size_t taps, aggregates, ioProcs;
};

TEST(ProcessTap, eachFailingStepHasItsTextAndLeavesOnlyWhatItBuilt) {
    const QString noSound = QString::fromUtf8(
        "Cette app n'a pas encore de son — lance une lecture dedans, puis re-sélectionne-la.");
    // The rows follow the order in which a start builds its objects: process lookup, tap,
    // aggregate, I/O procedure, device start. The counts therefore grow from 0, 0, 0 to 1, 1, 1.
    const std::vector<FailureCase> cases = {
        {"no process object",
         [](auto& hw) { hw.setProcessHasAudioObject(CaptureMachine::kAppPID, false); }, noSound, 0,
         0, 0},
        {"translation fails",
         [](auto& hw) {
             hw.failOperation(Op::translatePIDToProcessObject, -1, CaptureMachine::kAppPID);
         },
         noSound, 0, 0, 0},
        {"tap refused", [](auto& hw) { hw.failOperation(Op::createProcessTap, -4); },
         QString::fromUtf8("Création du tap refusée (err -4) — vérifier la permission "
                           "d'enregistrement audio système"),
         0, 0, 0},
        {"aggregate refused",
         [](auto& hw) {
             hw.failOperation(Op::createAggregateDevice, SimulatedAudioHardware::kIllegalOperation);
         },
         QString::fromUtf8("Création du device agrégé refusée (err 1852797029)"), 1, 0, 0},
        {"I/O procedure refused", [](auto& hw) { hw.failOperation(Op::createIOProcID, -50); },
         QString::fromUtf8("IOProc refusé (err -50)"), 1, 1, 0},
        {"start refused", [](auto& hw) { hw.failOperation(Op::startDevice, -2147450879); },
         QString::fromUtf8("Démarrage du device agrégé refusé (err -2147450879)"), 1, 1, 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each row, because an injected failure stays in force until it is
        // cleared.
        TapMachine m;
        c.inject(m.hardware);
        auto tap = m.tap();
        const VelmoraError error = startError(*tap, CaptureMachine::kAppPID);
        EXPECT_EQ(error.errorCase(), VelmoraError::Case::tap);
        EXPECT_EQ(error.description(), c.text);
        EXPECT_EQ(QString::fromUtf8(error.what()), c.text);

        EXPECT_EQ(m.hardware.processTaps().size(), c.taps);
        EXPECT_EQ(m.hardware.aggregateDevices().size(), c.aggregates);
        EXPECT_EQ(m.hardware.ioProcCount(), c.ioProcs);
        // The IDs must agree with the hardware's counts. With the aggregate refused, tapID() is
        // nonzero, aggregateID() is 0 and ioProcID() is empty.
        EXPECT_EQ(tap->tapID() != 0, c.taps > 0);
        EXPECT_EQ(tap->aggregateID() != 0, c.aggregates > 0);
        EXPECT_EQ(tap->ioProcID().has_value(), c.ioProcs > 0);
        // Holds in the last row too, where the I/O procedure exists but its device was refused the
        // start.
        EXPECT_EQ(m.hardware.runningClientCount(), 0u);

        // No stop() comes first: destroying the tap alone has to remove whatever the failed start
        // had built.
        tap.reset();
        EXPECT_TRUE(m.hardware.processTaps().empty());
        EXPECT_TRUE(m.hardware.aggregateDevices().empty());
        EXPECT_EQ(m.hardware.ioProcCount(), 0u);
    }
}

// The same ProcessTap object is started twice, so a failed start must leave it fit for another try
// that looks the process up again.
TEST(ProcessTap, appThatGetsSoundLaterCanBeTappedOnTheNextStart) {
    TapMachine m;
    m.hardware.setProcessHasAudioObject(CaptureMachine::kAppPID, false);
    auto tap = m.tap();
    EXPECT_THROW(tap->start(CaptureMachine::kAppPID), VelmoraError);
    m.hardware.setProcessHasAudioObject(CaptureMachine::kAppPID, true);
    EXPECT_NO_THROW(tap->start(CaptureMachine::kAppPID));
    EXPECT_EQ(m.hardware.runningClientCount(), 1u);
}

// The second argument of start() is the fallback when the process has no audio object. It has to
// equal the bundle identifier of a client known to the hardware: the first call fails because
// there is no such client yet, the next two because the names differ.
TEST(ProcessTap, aClientThatNamesTheApplicationIsTappedWithIt) {
    // The player itself has no audio; a client that is not its child plays
    // for it under its bundle identifier.
    TapMachine m;
    m.hardware.setProcessHasAudioObject(CaptureMachine::kAppPID, false);
    auto tap = m.tap();
    EXPECT_THROW(tap->start(CaptureMachine::kAppPID, "org.example.Player"), VelmoraError);

    SimulatedProcess client;
    client.pid = 777;
    client.name = "helper";
    client.audioBundleID = "org.example.Player";
    client.playing = true;
    client.signal = StereoSignal::constant(0.5f, 0.5f);
    m.hardware.addProcess(client);
    EXPECT_THROW(tap->start(CaptureMachine::kAppPID, "pid.501"), VelmoraError)
        << "the pid. form names no application";
    EXPECT_THROW(tap->start(CaptureMachine::kAppPID, "org.example.Other"), VelmoraError);

    ASSERT_NO_THROW(tap->start(CaptureMachine::kAppPID, "org.example.Player"));
    const auto description = m.hardware.tapDescription(tap->tapID());
    ASSERT_TRUE(description);
    // The tap names the bundle identifier and no process object, unlike a tap on an application
    // with audio of its own.
    EXPECT_TRUE(description->processes.empty());
    EXPECT_EQ(description->bundleIDs, std::vector<QString>{"org.example.Player"});
    m.hardware.advance(512);
    // The player has no audio object, so a peak of 0.5 can only be the client's constant signal.
    EXPECT_EQ(m.lastPeak, 0.5f);
}

// Checks both descriptions handed to the hardware. Direct mute may change the tap's mute behaviour
// and nothing else that is checked here.
TEST(ProcessTap, buildsAPrivateTapInsideAPrivateAggregate) {
    for (bool muteDirect : {false, true}) {
        SCOPED_TRACE(muteDirect);
        TapMachine m;
        auto tap = m.tap(muteDirect);
        tap->start(CaptureMachine::kAppPID);

        const auto tapDescription = m.hardware.tapDescription(tap->tapID());
        ASSERT_TRUE(tapDescription);
        const AudioObjectID process =
            m.hardware.translatePIDToProcessObject(CaptureMachine::kAppPID).value;
        EXPECT_EQ(tapDescription->processes, std::vector{process});
        EXPECT_TRUE(tapDescription->isPrivate);
        EXPECT_FALSE(QUuid::fromString(tapDescription->uuid).isNull());
        EXPECT_EQ(tapDescription->muteBehavior,
                  muteDirect ? TapMuteBehavior::mutedWhenTapped : TapMuteBehavior::unmuted);

        const auto aggregate = m.hardware.aggregateDescription(tap->aggregateID());
        ASSERT_TRUE(aggregate);
        EXPECT_EQ(aggregate->name, "Velmora Tap");
        EXPECT_TRUE(aggregate->isPrivate);
        EXPECT_TRUE(aggregate->tapAutoStart);
        // The aggregate refers to its tap by UUID, so the two values must match, while the
        // aggregate's own UID must be a different one.
        EXPECT_EQ(aggregate->tapUIDs, std::vector{tapDescription->uuid});
        EXPECT_FALSE(QUuid::fromString(aggregate->uid).isNull());
        EXPECT_NE(aggregate->uid, tapDescription->uuid);
        EXPECT_FALSE(aggregate->stacked);
        // With no sub-devices and no main device, the tap is the aggregate's only source.
        EXPECT_TRUE(aggregate->subDevices.empty());
        EXPECT_FALSE(aggregate->mainSubDeviceUID);
    }
}

// The scale is half the channel count summed over the output's streams, with a minimum of two
// channels. Streams of 4 and 2 channels give 6 / 2 = 3, and a mono output counts as stereo and
// gives 1.
TEST(ProcessTap, scalesByHalfTheDefaultOutputChannelsTimesTheGain) {
    struct Case {
        std::vector<std::uint32_t> outputStreams;
        float k;
    };
    for (const Case& c :
         std::vector<Case>{{{2}, 1.0f}, {{6}, 3.0f}, {{8}, 4.0f}, {{1}, 1.0f}, {{4, 2}, 3.0f}}) {
        SCOPED_TRACE(c.k);
        TapMachine m;
        const AudioObjectID output = m.hardware.addDevice(
            {"Surround", "surround", kTransportUSB, {}, c.outputStreams, 48000.0, 512});
        m.hardware.setDefaultOutputDevice(output);
        // Works back from the scale to the count: 3.0 gives 6 channels, and the mono row's 1.0
        // gives 2.
        EXPECT_EQ(ProcessTap::defaultOutputChannelCount(m.hardware), std::max(2, int(c.k * 2.0f)));
        m.gain->set(0.5f);
        auto tap = m.tap();
        tap->start(CaptureMachine::kAppPID);
        m.hardware.advance(512);

        const std::vector<float> samples = drain(*m.streamRing);
        // 512 frames of two interleaved samples. The check is fatal because the next ones index
        // into the vector.
        ASSERT_EQ(samples.size(), 1024u);
        // For 8 channels the factor is 4 x 0.5 = 2, so the application's 0.25 and -0.125 become
        // 0.5 and -0.25. The values are exact in binary, which allows comparison without a
        // tolerance. The peak follows the left channel, the larger in magnitude.
        const float factor = c.k * 0.5f;
        EXPECT_EQ(samples[0], 0.25f * factor);
        EXPECT_EQ(samples[1], -0.125f * factor);
        EXPECT_EQ(samples, drain(*m.monitorRing));
        EXPECT_EQ(m.lastPeak, 0.25f * factor);
    }
}

// Three ways to have no usable count: the streams cannot be read, the default device cannot be
// read, or there is no default device. Failures are cleared in between so that each cause acts
// alone.
TEST(ProcessTap, unreadableDefaultOutputCountsAsStereo) {
    TapMachine m;
    m.hardware.failOperation(Op::streamConfiguration, -1);
    EXPECT_EQ(ProcessTap::defaultOutputChannelCount(m.hardware), 2);
    m.hardware.clearFailures();
    m.hardware.failOperation(Op::defaultOutputDevice, -1);
    EXPECT_EQ(ProcessTap::defaultOutputChannelCount(m.hardware), 2);
    m.hardware.clearFailures();
    m.hardware.setDefaultOutputDevice(kAudioObjectUnknown);
    EXPECT_EQ(ProcessTap::defaultOutputChannelCount(m.hardware), 2);
}

TEST(ProcessTap, nonFiniteSamplesReachTheRingsAsZero) {
    TapMachine m;
    m.hardware.setProcessSignal(CaptureMachine::kAppPID,
                                StereoSignal::constant(std::numeric_limits<float>::quiet_NaN(),
                                                       std::numeric_limits<float>::infinity()));
    // A gain other than 1 shows that scaling does not bring the bad values back: infinity times 2
    // would still be infinity.
    m.gain->set(2.0f);
    auto tap = m.tap();
    tap->start(CaptureMachine::kAppPID);
    m.hardware.advance(512);
    for (auto* ring : {m.streamRing.get(), m.monitorRing.get()})
        for (float x : drain(*ring))
            ASSERT_EQ(x, 0.0f);
    // The peak has moved from its initial -1 to 0, and one block of 512 frames gives exactly one
    // report.
    EXPECT_EQ(m.lastPeak, 0.0f);
    EXPECT_EQ(m.levelReports, 1);
}

TEST(ProcessTap, mutesTheAppOnItsNormalOutputOnlyWhileTappedWithDirectMute) {
    for (bool muteDirect : {false, true}) {
        SCOPED_TRACE(muteDirect);
        TapMachine m;
        auto tap = m.tap(muteDirect);
        tap->start(CaptureMachine::kAppPID);
        m.hardware.advance(512);
        // The last sample on the speakers' first channel: silence under direct mute, otherwise the
        // application's own 0.25.
        EXPECT_EQ(m.hardware.deviceOutput(m.speakers, 0).back(), muteDirect ? 0.0f : 0.25f);

        tap->stop();
        // Drops what was recorded during the tap, so the sample read next was played after stop().
        m.hardware.clearDeviceOutputs();
        m.hardware.advance(512);
        EXPECT_EQ(m.hardware.deviceOutput(m.speakers, 0).back(), 0.25f);
    }
}

TEST(ProcessTap, stopTearsDownInOrderAndCanBeRepeated) {
    TapMachine m;
    auto tap = m.tap();
    tap->start(CaptureMachine::kAppPID);
    EXPECT_EQ(m.hardware.runningClientCount(), 1u);
    // A failing destroy is ignored: the tap forgets its objects all the same.
    m.hardware.failOperation(Op::destroyProcessTap, -1);
    tap->stop();
    EXPECT_EQ(m.hardware.runningClientCount(), 0u);
    EXPECT_EQ(m.hardware.ioProcCount(), 0u);
    EXPECT_TRUE(m.hardware.aggregateDevices().empty());
    EXPECT_EQ(tap->tapID(), 0u);
    EXPECT_EQ(tap->aggregateID(), 0u);
    EXPECT_FALSE(tap->ioProcID());
    // The IDs are already zero here, so a repeated stop() has nothing left to destroy.
    tap->stop();

    m.hardware.clearFailures();
    tap->start(CaptureMachine::kAppPID);
    tap->start(CaptureMachine::kAppPID); // a second start replaces the first run
    // If the second start did not take down the first run, there would be two aggregates and two
    // I/O procedures.
    EXPECT_EQ(m.hardware.aggregateDevices().size(), 1u);
    EXPECT_EQ(m.hardware.ioProcCount(), 1u);
}

// The numeric order of the cases is part of what is checked, so a new case must not be put in a
// way that reverses these three. The tap and engine errors carry the caller's text, the missing
// microphone a fixed one.
TEST(VelmoraError, casesKeepTheirOrderAndDescriptions) {
    EXPECT_LT(int(VelmoraError::Case::tap), int(VelmoraError::Case::engine));
    EXPECT_LT(int(VelmoraError::Case::engine), int(VelmoraError::Case::noVirtualMic));
    EXPECT_EQ(VelmoraError::tap("a").description(), "a");
    EXPECT_EQ(VelmoraError::engine("b").description(), "b");
    const VelmoraError missing = VelmoraError::noVirtualMic();
    EXPECT_EQ(missing.description(),
              QString::fromUtf8("Micro virtuel introuvable — réinstalle Velmora (le driver a "
                                "peut-être été supprimé)."));
    EXPECT_STREQ(missing.what(), missing.description().toUtf8().constData());
}

} // namespace
} // namespace velmora
