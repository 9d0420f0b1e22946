/*
 * Runs the whole effects chain over one and the same signal with the baseline vector unit and then
 * with AVX2, and requires both results to agree bit for bit. The unit is state outside the chain,
 * so it is chosen before a chain is built and put back when the comparisons are done.
 */
#include "effects/VectorUnit.h"

#include "Signals.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"

#include <cstring>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testsignals;

// Every stage on speech, rates and blocks that cut the inner chunks and the
// reverb's line spans at different places.
std::vector<float> processedWith(VectorUnit unit, const FXParams& params, double rate,
                                 std::size_t block) {
    EXPECT_TRUE(chooseVectorUnit(unit));
    EffectsChain chain(params);
    chain.setSampleRate(rate);
    std::vector<float> samples = speechWithEverything(rate);
    // A block is counted in frames of two samples: 37 gives calls of 74 floats, and the last call
    // takes whatever is left.
    for (std::size_t i = 0; i < samples.size(); i += 2 * block)
        chain.process(samples.data() + i, std::min(2 * block, samples.size() - i));
    return samples;
}

TEST(VectorUnit, EveryUnitThisProcessorHasGivesTheBaselineBits) {
    const VectorUnit initial = vectorUnit();
    EXPECT_TRUE(vectorUnitAvailable(VectorUnit::baseline));
    if (!vectorUnitAvailable(VectorUnit::avx2)) {
        // Asking for a unit the processor lacks must be refused and must leave the current choice
        // as it was.
        EXPECT_FALSE(chooseVectorUnit(VectorUnit::avx2));
        EXPECT_EQ(vectorUnit(), initial);
        GTEST_SKIP() << "this processor has no AVX2";
    }
    FXParams manual = everyEffect();
    manual.autoGain = false;
    manual.manualDB = 4.0f;
    struct Case {
        FXParams params;
        double rate;
        std::size_t block;
    };
    for (const Case& c : {Case{everyEffect(), 48000, 128}, Case{everyEffect(), 44100, 1000},
                          Case{manual, 96000, 37}}) {
        const std::vector<float> baseline =
            processedWith(VectorUnit::baseline, c.params, c.rate, c.block);
        const std::vector<float> wide = processedWith(VectorUnit::avx2, c.params, c.rate, c.block);
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different
        // here.
        EXPECT_EQ(std::memcmp(baseline.data(), wide.data(), baseline.size() * sizeof(float)), 0)
            << c.rate << " Hz, blocks of " << c.block;
    }
    // The last run left AVX2 chosen, which later tests in this process would inherit.
    chooseVectorUnit(initial);
}

} // namespace
} // namespace velmora
