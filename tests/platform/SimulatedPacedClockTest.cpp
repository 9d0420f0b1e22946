/*
 * Runs the simulated audio hardware under its paced clock, where device callbacks arrive on
 * threads other than the test's. Each test adds devices, attaches clients through IO procs or
 * graphs, and stops them again before it ends. Callbacks capture the test's locals by reference
 * and hand results back through atomics, so those locals must outlive the running clients. The
 * tests that wait for progress poll those atomics in real time, since the number of cycles run by
 * a given moment is not fixed.
 */
#include "SimulatedMachine.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Hardware = SimulatedAudioHardware;

// Waits (in real time, processing events) until `done` holds; false after 10 s.
template <class Predicate> bool eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before the deadline, so one that already holds returns at once,
    // without processing events or sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The tap and the aggregate are joined only by `uid`, which goes into both the tap and `tapUIDs`.
// Only the aggregate's ID is returned, so a caller that wants to destroy the tap must look it up.
// A failed tap is reported with EXPECT because ASSERT cannot be used in a function that returns a
// value.
AudioObjectID tapAggregate(Hardware& hw, AudioObjectID process, const QString& uid) {
    const auto tap = hw.createProcessTap({{process}, uid, true, TapMuteBehavior::mutedWhenTapped});
    AggregateDescription description;
    description.name = "Velmora Tap";
    description.uid = "aggregate-" + uid;
    description.isPrivate = true;
    description.tapAutoStart = true;
    description.tapUIDs = {uid};
    EXPECT_TRUE(tap.ok());
    return hw.createAggregateDevice(description).value;
}

// The signal is constant, so a sample can be compared with `level` whichever frame a callback
// happens to read.
SimulatedProcess player(std::int32_t pid, float level) {
    SimulatedProcess p;
    p.pid = pid;
    p.name = "Player";
    p.playing = true;
    p.signal = StereoSignal::constant(level, level);
    return p;
}

TEST(SimulatedPacedClock, DevicesRunOnTheirOwnThreadsUntilStopped) {
    testing::SimulatedMachine machine(Hardware::Clock::paced);
    Hardware& hw = machine.hardware;
    const AudioObjectID process = hw.addProcess(player(701, 0.5f));
    const AudioObjectID aggregate = tapAggregate(hw, process, "tap");

    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> cycles{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> onMainThread{false};
    std::atomic<float> lastSample{0.0f};
    const auto proc = hw.createIOProcID(aggregate, [&](AudioBufferList& input) {
        inside = true;
        if (std::this_thread::get_id() == mainThread) onMainThread = true;
        lastSample = input.buffers[0].data[0];
        // Lengthens the time `inside` stays true, so a stop that returned in the middle of a
        // callback would probably be noticed below.
        std::this_thread::sleep_for(200us);
        ++cycles;
        inside = false;
    });
    ASSERT_EQ(hw.startDevice(aggregate, proc.value), kStatusOK);

    std::atomic<int> renders{0};
    auto graph = hw.makeGraph();
    graph->outputUnit()->setCurrentDevice(machine.virtualMic);
    graph->attachSourceNode(*StreamFormat::standard(48000, 2),
                            [&](std::uint32_t frames, AudioBufferList& output) {
                                std::fill_n(output.buffers[0].data, frames, 0.25f);
                                ++renders;
                                return kStatusOK;
                            });
    // 128 frames at 48000 Hz last about 2.7 ms, against 10.7 ms for the 512 the machine starts
    // with, so renders add up sooner.
    hw.setBufferFrameSize(machine.virtualMic, 128);
    ASSERT_EQ(graph->start(), std::nullopt);

    ASSERT_TRUE(eventually([&] { return cycles >= 5 && renders >= 5; }));
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(lastSample, 0.5f);
    // `renders` goes up before the callback returns, so its samples may not be in the recorded
    // output yet; hence another wait instead of a single check.
    EXPECT_TRUE(eventually([&] {
        const auto out = hw.deviceOutput(machine.virtualMic, 0);
        return !out.empty() && out.back() == 0.25f;
    }));
    // The tapped process is kept off the speakers while its tap is read.
    hw.clearDeviceOutputs();
    // Output recorded before the tap was read may hold the player's 0.5, which is why it was
    // cleared first. The minimum size also keeps the loop below from passing on an empty
    // recording.
    ASSERT_TRUE(eventually([&] { return hw.deviceOutput(machine.speakers, 0).size() > 1000; }));
    for (float sample : hw.deviceOutput(machine.speakers, 0))
        ASSERT_EQ(sample, 0.0f);

    // Stopping must wait for a callback in progress: once it returns, `inside` has to be false and
    // `cycles` final.
    ASSERT_EQ(hw.stopDevice(aggregate, proc.value), kStatusOK);
    EXPECT_FALSE(inside);
    const int stoppedAt = cycles;
    graph->stop();
    const int rendersAt = renders;
    // Long enough for about eleven 128-frame cycles, so a client still running would move its
    // counter.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(cycles, stoppedAt);
    EXPECT_EQ(renders, rendersAt);
}

// Main-thread changes of every kind while the device threads run; meant for
// the thread sanitizer.
TEST(SimulatedPacedClock, MainThreadChangesRaceNothing) {
    testing::SimulatedMachine machine(Hardware::Clock::paced);
    Hardware& hw = machine.hardware;
    hw.setBufferFrameSize(machine.speakers, 64);
    std::atomic<int> notifications{0};
    hw.addDefaultOutputDeviceListener([&] { ++notifications; });

    // Written by the input and tap callbacks and read by the render callback, so data crosses
    // between device callbacks. Its value is never checked, so an addition lost between the
    // separate load and store does not matter.
    std::atomic<float> sum{0.0f};
    auto output = hw.makeGraph();
    output->outputUnit()->setCurrentDevice(machine.virtualMic);
    output->attachSourceNode(*StreamFormat::standard(48000, 2),
                             [&](std::uint32_t frames, AudioBufferList& out) {
                                 std::fill_n(out.buffers[1].data, frames, sum.load());
                                 return kStatusOK;
                             });
    output->start();
    auto input = hw.makeGraph();
    input->inputUnit()->setCurrentDevice(machine.headset);
    input->attachSinkNode(input->inputFormat(), [&](std::uint32_t, const AudioBufferList& in) {
        sum = sum + in.buffers[0].data[0];
    });
    input->start();

    const auto until = std::chrono::steady_clock::now() + 400ms;
    // Bounded by time, so the number of rounds varies; `round` keeps each pid and uid distinct.
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        const std::int32_t pid = 1000 + round;
        const AudioObjectID process = hw.addProcess(player(pid, 0.01f * float(round % 10)));
        const AudioObjectID aggregate = tapAggregate(hw, process, QString::number(round));
        const auto proc = hw.createIOProcID(
            aggregate, [&](AudioBufferList& in) { sum = sum + in.buffers[0].data[1]; });
        hw.startDevice(aggregate, proc.value);
        hw.setProcessSignal(pid, StereoSignal::sine(440, 0.1f));
        hw.feedInput(machine.headset, std::vector<float>(64, 0.5f));
        hw.setInputSignal(machine.headset, 0, {220, 0.2f});
        // Resizes the headset while the input graph runs on it: 96 frames in even rounds, 32 in
        // odd ones.
        hw.setBufferFrameSize(machine.headset, round % 2 ? 32 : 96);
        const AudioObjectID extra = hw.addDevice(
            {"Extra", "extra-" + QString::number(round), kTransportUSB, {1}, {2}, 48000, 32});
        // Round 0 names the speakers, already the default; round 1 switches to `extra`, which is
        // then removed while still the default output.
        hw.setDefaultOutputDevice(round % 2 ? extra : machine.speakers);
        std::this_thread::sleep_for(2ms);
        (void)hw.deviceOutput(machine.virtualMic, 1);
        (void)hw.deviceOutput(machine.speakers, 0);
        // Takes things down in reverse order of use: the proc stops before it is destroyed, and
        // the aggregate goes before the tap it reads.
        hw.stopDevice(aggregate, proc.value);
        hw.destroyIOProcID(aggregate, proc.value);
        hw.destroyAggregateDevice(aggregate);
        // Each round destroys its own tap, so the front one is this round's.
        hw.destroyProcessTap(hw.processTaps().front());
        hw.setProcessPlaying(pid, false);
        hw.removeProcess(pid);
        hw.removeDevice(extra);
        QCoreApplication::processEvents();
    }
    output->stop();
    input->stop();
    QCoreApplication::processEvents();
    // Only a lower bound, because the number of default changes depends on how many rounds fitted
    // in.
    EXPECT_GT(notifications, 0);
    EXPECT_EQ(hw.runningClientCount(), 0u);
}

// With nothing recorded, a device nobody uses rests; it runs again for each
// client that comes, on the output and the input side, however often.
TEST(SimulatedPacedClock, ADeviceThatRecordsNothingRunsForEachClientThatComes) {
    Hardware hw(Hardware::Clock::paced, 0);
    const AudioObjectID speakers =
        hw.addDevice({"Speakers", "speakers", kTransportBuiltIn, {}, {2}, 48000.0, 256});
    const AudioObjectID mic =
        hw.addDevice({"Microphone", "mic", kTransportBuiltIn, {1}, {}, 48000.0, 256});
    hw.setDefaultOutputDevice(speakers);
    hw.addProcess(player(702, 0.5f));
    // Counters and graphs are new in each round, so rounds 1 and 2 check that both devices start
    // again after their clients have stopped.
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> renders{0};
        auto output = hw.makeGraph();
        output->outputUnit()->setCurrentDevice(speakers);
        output->attachSourceNode(*StreamFormat::standard(48000, 2),
                                 [&](std::uint32_t, AudioBufferList&) {
                                     ++renders;
                                     return kStatusOK;
                                 });
        std::atomic<int> captures{0};
        auto input = hw.makeGraph();
        input->inputUnit()->setCurrentDevice(mic);
        input->attachSinkNode(input->inputFormat(),
                              [&](std::uint32_t, const AudioBufferList&) { ++captures; });
        ASSERT_EQ(output->start(), std::nullopt);
        ASSERT_EQ(input->start(), std::nullopt);
        // EXPECT rather than ASSERT, so a timeout still reaches the stops below; the round number
        // shows whether the first start or a later one failed.
        EXPECT_TRUE(eventually([&] { return renders >= 3 && captures >= 3; })) << round;
        output->stop();
        input->stop();
    }
}

} // namespace
} // namespace velmora
