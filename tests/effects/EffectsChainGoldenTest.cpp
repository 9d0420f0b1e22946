#include "Signals.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testsignals;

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
        {"automatic gain, 44.1 kHz", automatic, 44100, 0x6f29874cefe41b87ull},
        {"automatic gain, 48 kHz", automatic, 48000, 0xd9737476b5a07506ull},
        {"manual gain, 44.1 kHz", manual, 44100, 0x3cb9f04882642974ull},
        {"manual gain, 48 kHz", manual, 48000, 0x018e2b909ef68534ull},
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
