#include "Signals.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

using namespace testsignals;

// Four seconds that reach every stage: voiced syllables, pauses of low noise
// (noise reduction closes), a 40 Hz burst (plosive guard), a loud passage
// (compressor), clicks (reverb) and two non-finite samples.
std::vector<float> speechWithEverything(double rate) {
    const std::size_t frames = static_cast<std::size_t>(4 * rate);
    std::vector<float> out(2 * frames);
    std::uint32_t seed = 99;
    auto hiss = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return 0.003f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    };
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool pause = std::fmod(t, 1.5) > 1.1;
        const double loud = t > 2.0 && t < 2.6 ? 3.0 : 1.0;
        double voiced = 0.0;
        for (int h = 1; h <= 8; ++h)
            voiced += sine(150.0 * h, 0.2 / h, i, rate);
        double left = pause ? 0.0 : loud * voiced * (0.3 + 0.7 * std::fabs(std::sin(13.0 * t)));
        if (t > 0.5 && t < 0.53) left += sine(40.0, 0.6, i, rate);
        if (i % static_cast<std::size_t>(0.7 * rate) == 50) left += 0.9;
        out[2 * i] = static_cast<float>(left) + hiss();
        out[2 * i + 1] = static_cast<float>(0.8 * left) + hiss();
    }
    out[2 * static_cast<std::size_t>(1.2 * rate)] = std::numeric_limits<float>::quiet_NaN();
    out[2 * static_cast<std::size_t>(3.3 * rate) + 1] = std::numeric_limits<float>::infinity();
    return out;
}

std::uint64_t fnv1a(const std::vector<float>& samples) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    for (std::size_t i = 0; i < samples.size() * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Digests of the chain's output as it stood when they were recorded: a change
// of a single output bit anywhere shows here. They rely on the C library's
// float exp, pow and log10 giving the same results, as they do on one release.
TEST(EffectsChainGolden, EveryEffectGivesTheRecordedOutput) {
    FXParams automatic = everyEffect();
    FXParams manual{1, -0.7f, 1, false, -4.0f, 0, 1.5f, true, true};
    struct Case {
        const char* name;
        FXParams params;
        double rate;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"automatic gain, 44.1 kHz", automatic, 44100, 0xd781ddb5d5d8c4dfull},
        {"automatic gain, 48 kHz", automatic, 48000, 0x4da3584ae1c44727ull},
        {"manual gain, 44.1 kHz", manual, 44100, 0xe94828e094391c01ull},
        {"manual gain, 48 kHz", manual, 48000, 0xb436527123299873ull},
    };
    for (const Case& c : cases) {
        EffectsChain chain(c.params);
        chain.setSampleRate(c.rate);
        std::vector<float> samples = speechWithEverything(c.rate);
        for (std::size_t i = 0; i < samples.size(); i += 256)
            chain.process(samples.data() + i, std::min<std::size_t>(256, samples.size() - i));
        EXPECT_EQ(fnv1a(samples), c.digest) << c.name;
    }
}

} // namespace
} // namespace velmora
