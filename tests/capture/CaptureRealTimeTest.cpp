/*
 * Checks that capture callbacks stay allocation-free and keep delivering sound while settings
 * change. Both tests run an application capture and a microphone capture side by side on one
 * simulated machine. The first steps a manual clock and counts allocations around each step; the
 * second lets a paced clock drive the callbacks while this thread changes settings and a third
 * party reads the monitor ring.
 */
#include "AllocationGuard.h"
#include "CaptureMachine.h"
#include "effects/EveryEffect.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace velmora {
namespace {

using testing::AllocationGuard;
using testing::CaptureMachine;

FXParams everyEffectWithTilt(float tilt) {
    FXParams fx = everyEffect();
    fx.tilt = tilt;
    return fx;
}

// On the manual clock the callbacks run inside advance(), on this thread, and
// the simulation's own cycle work allocates nothing.
TEST(CaptureRealTime, tapAndInputCallbacksDoNotAllocate) {
    CaptureMachine m;
    m.hardware.setProcessSignal(CaptureMachine::kAppPID, StereoSignal::sine(440.0, 0.5f));
    m.hardware.setInputSignal(m.microphone, 0, Tone{220.0, 0.5f});
    auto app = m.capture(m.app);
    auto micChain = std::make_shared<EffectsChain>(everyEffectWithTilt(0.5f));
    // The microphone has its own rings and chain but shares the gain and meter with the
    // application's capture.
    SourceCapture mic(m.hardware, AudioSource::device(m.microphone, "Mic"),
                      std::make_shared<RingBuffer>(), std::make_shared<RingBuffer>(), m.gain,
                      micChain, m.meter, false);
    m.chain->setParams(everyEffectWithTilt(-0.5f));
    app->start();
    mic.start();

    for (int round = 0; round < 4; ++round) {
        // Hand-overs made on this thread between cycles are taken over inside them.
        m.chain->setParams(everyEffectWithTilt(round % 2 ? 0.3f : -0.3f));
        // Bypass goes on in round 2 and off again in round 3, so both switches are taken over
        // under the guard.
        micChain->setBypass(round == 2);
        m.gain->set(0.25f * float(round + 1));
        // Created after the setters, so what they allocate is outside the guarded span.
        AllocationGuard guard;
        m.hardware.advance(1024);
        EXPECT_EQ(guard.count(), 0) << "round " << round;
    }
    // Shows that signal really reached the meter; idle callbacks would also have counted zero
    // allocations.
    EXPECT_GT(m.meter->takePeak(), 0.0f);
}

// Run under VELMORA_PRESET=tsan: device threads produce while this thread
// changes gains and effects and another thread consumes.
TEST(CaptureRealTime, pacedCaptureWhileSettingsChange) {
    CaptureMachine m(SimulatedAudioHardware::Clock::paced);
    m.hardware.setProcessSignal(CaptureMachine::kAppPID, StereoSignal::sine(440.0, 0.5f));
    m.hardware.setInputSignal(m.microphone, 0, Tone{220.0, 0.5f});
    auto app = m.capture(m.app);
    auto micGain = std::make_shared<ParamBox>(1.0f);
    auto micChain = std::make_shared<EffectsChain>();
    SourceCapture mic(m.hardware, AudioSource::device(m.microphone, "Mic"),
                      std::make_shared<RingBuffer>(), std::make_shared<RingBuffer>(), micGain,
                      micChain, std::make_shared<LevelMeter>(), false);
    app->start();

    std::atomic<bool> done{false};
    std::atomic<std::int64_t> consumed{0};
    std::thread consumer([&] {
        std::vector<float> block(256);
        while (!done.load()) {
            m.monitorRing->read(block.data(), 256);
            // Only non-zero samples count, so silence cannot satisfy the final check.
            for (float x : block)
                if (x != 0.0f) consumed.fetch_add(1, std::memory_order_relaxed);
            m.meter->takePeak();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        // The periods 2, 3 and 5 make the combination of settings repeat only every 30 rounds;
        // round 7 has gain 0.5, microphone gain 0.25, tilt 0.4 and no bypass.
        m.gain->set(i % 2 ? 0.5f : 1.0f);
        micGain->set(i % 3 ? 0.25f : 0.75f);
        m.chain->setParams(everyEffectWithTilt(float(i % 5) / 5.0f));
        micChain->setBypass(i % 2 == 0);
        if (i == 20) mic.start();
        if (i == 60) { // a restart while the consumer reads
            app->setMuteDirect(true);
            app->start();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Both captures stop while the consumer still reads. The join must come before the locals it
    // uses go away, and destroying a thread that is still joinable would terminate the program.
    app->stop();
    mic.stop();
    done = true;
    consumer.join();
    EXPECT_GT(consumed.load(), 0);
}

} // namespace
} // namespace velmora
