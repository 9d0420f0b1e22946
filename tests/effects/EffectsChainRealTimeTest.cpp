/*
 * Checks that the chain can run on an audio thread: processing does not allocate while its buffers
 * suit the rate, and another thread may change the settings meanwhile. A process call takes over
 * what the setters handed in, which is where an allocation would fall. The single-threaded tests
 * count with an AllocationGuard; the threaded one watches the audio thread alone.
 */
#include "AllocationGuard.h"
#include "Signals.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace velmora {
namespace {

FXParams randomParams(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    FXParams p;
    p.lowcut = pick(4) - 1;
    p.tilt = static_cast<float>(pick(5) - 2) * 0.5f;
    // Gives -1 to 4, so it goes past both ends of the rows 1 to 3 that the compressor's own test
    // uses.
    p.comp = pick(6) - 1;
    p.autoGain = pick(2) == 0;
    p.manualDB = static_cast<float>(pick(25) - 12);
    p.reverbChar = pick(4);
    p.reverbMix = static_cast<float>(pick(3)) * 0.6f;
    p.plosive = pick(2) == 0;
    p.denoise = pick(2) == 0;
    return p;
}

TEST(EffectsChainRealTime, ProcessNeverAllocatesAtRatesUpTo192kHz) {
    EffectsChain chain(everyEffect());
    std::vector<float> block = testsignals::noise(128, 0.5f);
    testing::AllocationGuard guard;
    chain.process(block.data(), block.size()); // first take-over: reverb lines included
    std::mt19937 random(5);
    for (double rate : {44100.0, 96000.0, 192000.0, 8000.0, 48000.0}) {
        chain.setSampleRate(rate);
        for (int i = 0; i < 50; ++i) {
            chain.setParams(randomParams(random));
            // Bypass is on for i = 0, 7, 14 and so on up to 49, so it also switches off again
            // several times per rate.
            chain.setBypass(i % 7 == 0);
            chain.process(block.data(), block.size());
        }
    }
    EXPECT_EQ(guard.count(), 0);
}

TEST(EffectsChainRealTime, AboveThePreparedRateOnlyTheTakeOverAllocates) {
    FXParams reverb;
    reverb.reverbMix = 0.5f;
    EffectsChain chain(reverb);
    chain.setSampleRate(384000);
    std::vector<float> block = testsignals::noise(128, 0.5f);
    {
        testing::AllocationGuard guard;
        chain.process(block.data(), block.size());
        // Also shows that the guard notices an allocation, which gives the zero counts their
        // weight.
        EXPECT_GT(guard.count(), 0);
    }
    testing::AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
        chain.process(block.data(), block.size());
    EXPECT_EQ(guard.count(), 0);
}

// One thread hands over settings at random while another processes; run under
// the thread sanitizer this proves the hand-off race-free.
TEST(EffectsChainRealTime, HandOffFromAnotherThreadWhileProcessing) {
    EffectsChain chain(FXParams{});
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> allFinite{true};

    std::thread audio([&] {
        std::vector<float> signal = testsignals::noise(48000, 0.5f, 9);
        std::vector<float> block(256);
        std::size_t position = 0;
        // Watching starts after the two vectors are made and ends before they are freed, so the
        // count covers the loop.
        testing::watchThisThread();
        // Goes on until done is set and 2000 blocks have run, even if the other thread hands over
        // its last setting before this one gets going.
        while (!done.load() || blocks.load() < 2000) {
            // Reads a whole block without wrapping, so the signal's length has to be a multiple of
            // 256 floats.
            std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(position), block.size(),
                        block.begin());
            position = (position + block.size()) % signal.size();
            chain.process(block.data(), block.size());
            for (float x : block)
                if (!std::isfinite(x)) allFinite = false;
            blocks.fetch_add(1);
        }
        testing::unwatchThisThread();
    });

    std::mt19937 random(11);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    for (int i = 0; i < 20000; ++i) {
        switch (random() % 3) {
        case 0:
            chain.setParams(randomParams(random));
            break;
        case 1:
            chain.setBypass(random() % 4 == 0);
            break;
        default:
            chain.setSampleRate(rates[random() % 3]);
            break;
        }
        if (i % 64 == 0) std::this_thread::yield();
    }
    // Has to come before join, since the audio loop cannot end without it.
    done = true;
    audio.join();

    EXPECT_TRUE(allFinite.load());
    EXPECT_EQ(testing::watchedThreadAllocations(), 0);
}

} // namespace
} // namespace velmora
