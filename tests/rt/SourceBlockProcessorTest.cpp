/*
 * Checks that a source block is cleaned, scaled, run through the effects in place, copied to both
 * rings and measured by its peak. Rig owns the shared pieces; the processor built from them is a
 * temporary that dies after one call, while the rings keep its output for unread() to drain.
 */
#include "rt/SourceBlockProcessor.h"

#include "effects/EffectsChain.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace velmora {
namespace {

// Sizing the read to the whole backlog matters: a ring's first read drops older samples beyond the
// count asked for.
std::vector<float> unread(RingBuffer& ring) {
    std::vector<float> samples(std::size_t(ring.availableToRead()));
    ring.read(samples.data(), std::int64_t(samples.size()));
    return samples;
}

struct Rig {
    std::shared_ptr<ParamBox> gain = std::make_shared<ParamBox>(0.5f);
    std::shared_ptr<EffectsChain> chain = std::make_shared<EffectsChain>();
    std::shared_ptr<RingBuffer> stream = std::make_shared<RingBuffer>();
    std::shared_ptr<RingBuffer> monitor = std::make_shared<RingBuffer>();

    SourceBlockProcessor processor(float scale) const {
        return SourceBlockProcessor(gain, chain, {stream, monitor},
                                    std::make_shared<ParamBox>(scale));
    }
};

// Non-finite samples become silence before the scale and the gain, and both
// rings get the same block.
TEST(SourceBlockProcessor, CleansScalesAndFeedsEveryRing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Rig rig;
    std::vector<float> block{nan, inf, -inf, 0.25f, -0.5f, 0.125f};
    const float peak = rig.processor(3.0f).process(block.data(), std::int64_t(block.size()));

    // Scale 3 times gain 0.5 is 1.5, so 0.25 gives 0.375. These values are exact in a float, hence
    // the plain equality.
    const std::vector<float> expected{0.0f, 0.0f, 0.0f, 0.375f, -0.75f, 0.1875f};
    EXPECT_EQ(block, expected);
    // The loudest sample is -0.75: the peak is a magnitude.
    EXPECT_EQ(peak, 0.75f);
    EXPECT_EQ(unread(*rig.stream), expected);
    EXPECT_EQ(unread(*rig.monitor), expected);
}

// The peak is the block's after the effects: what reaches the mix.
TEST(SourceBlockProcessor, MeasuresAfterTheEffects) {
    Rig rig;
    FXParams boost;
    boost.autoGain = false;
    boost.manualDB = 6.0f;
    rig.chain->setParams(boost);
    std::vector<float> block(256, 0.4f);
    const float peak = rig.processor(1.0f).process(block.data(), std::int64_t(block.size()));

    // Gain alone would give 0.4 * 0.5 = 0.2; anything above comes from the boost.
    EXPECT_GT(block.back(), 0.2f);
    EXPECT_EQ(peak, *std::max_element(block.begin(), block.end()));
    EXPECT_EQ(unread(*rig.stream), block);
}

} // namespace
} // namespace velmora
