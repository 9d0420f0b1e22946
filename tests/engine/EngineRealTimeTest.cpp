#include "AllocationGuard.h"
#include "EngineMachine.h"
#include "effects/EveryEffect.h"
#include "rt/Limiter.h"
#include "rt/OutputRenderer.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace velmora {
namespace {

using testing::AllocationGuard;
using testing::EngineMachine;

FXParams everyEffectWithTilt(float tilt) {
    FXParams fx = everyEffect();
    fx.tilt = tilt;
    return fx;
}

// On the manual clock every callback (taps, input, both renders) runs inside
// advance() on this thread; the simulation's own cycle work allocates nothing.
TEST(EngineRealTime, noCallbackAllocatesWhileSettingsChange) {
    EngineMachine m;
    m.hardware.setInputSignal(m.microphone, 0, Tone{220.0, 0.5f});
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    for (const AudioSource& s : {m.music, m.call, m.mic}) {
        engine.setFX(everyEffectWithTilt(0.2f), s);
        engine.add(s);
    }
    engine.start();
    ASSERT_EQ(m.hardware.runningClientCount(), 5u);
    for (int round = 0; round < 6; ++round) {
        engine.setGain(0.2f * float(round), m.call);
        engine.setFX(everyEffectWithTilt(round % 2 ? 0.5f : -0.5f), m.music);
        engine.setFxBypassed(round == 3);
        engine.setStreamVolume(round % 2 ? 0.5f : 2.0f);
        AllocationGuard guard;
        m.hardware.advance(2048);
        EXPECT_EQ(guard.count(), 0) << "round " << round;
    }
}

// A render callback keeps rendering the engine's stream rings on its own thread
// while the main thread rebuilds the engine again and again, replacing the ring
// lists it reads. (The renderer has its own limiter and volume: the engine's
// belong to its own output.)
TEST(EngineRealTime, renderAllocatesNothingWhileRingsAreReplaced) {
    EngineMachine m;
    AudioEngine& engine = m.make();
    engine.add(m.music);
    engine.start();
    OutputRenderer render(engine.streamRings(), std::make_shared<Limiter>(),
                          std::make_shared<ParamBox>(1.0f));

    std::atomic<bool> done{false};
    std::atomic<std::int64_t> allocations{-1};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        std::vector<float> left(128), right(128);
        std::vector<AudioBuffer> buffers = {{1, 512, left.data()}, {1, 512, right.data()}};
        AudioBufferList list{buffers.data(), 2};
        AllocationGuard guard;
        while (!done.load()) {
            render.render(128, list);
            blocks.fetch_add(1);
        }
        allocations = guard.count();
    });

    for (int i = 0; i < 40 || blocks.load() < 1000; ++i) {
        if (i % 2)
            engine.add(m.call);
        else
            engine.remove(m.call);
    }
    done = true;
    renderer.join();
    EXPECT_EQ(allocations.load(), 0);
}

// Run under VELMORA_PRESET=tsan: every device on its own thread while the main
// thread changes settings and the source list.
TEST(EngineRealTime, pacedEngineWhileTheMainThreadChangesEverything) {
    EngineMachine m(SimulatedAudioHardware::Clock::paced);
    m.hardware.setInputSignal(m.microphone, 0, Tone{220.0, 0.5f});
    AudioEngine& engine = m.make();
    engine.setMonitoringSelection(QStringLiteral("headphones"));
    engine.add(m.music);
    engine.add(m.mic);
    engine.start();
    ASSERT_TRUE(engine.isRunning());

    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        engine.setGain(float(i % 4) * 0.25f, m.music);
        engine.setFX(everyEffectWithTilt(float(i % 3) * 0.3f), m.mic);
        engine.setHeadphoneVolume(i % 2 ? 0.5f : 1.0f);
        engine.setFxBypassed(i % 5 == 0);
        engine.updateMeters();
        if (i % 40 == 10) engine.add(m.call);
        if (i % 40 == 30) engine.remove(m.call);
        if (i % 60 == 45) engine.setDirectMuted(i % 120 == 45, m.music);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(engine.isRunning());
    EXPECT_GT(engine.level(), 0.0f);
    engine.stop();
}

} // namespace
} // namespace velmora
