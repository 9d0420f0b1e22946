#include "rt/SourceBlockProcessor.h"

#include "effects/DenormalsFlushed.h"
#include "effects/EffectsChain.h"
#include "effects/Finite.h"
#include "rt/BlockPeak.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"

#include <algorithm>
#include <cmath>

namespace velmora {

SourceBlockProcessor::SourceBlockProcessor(std::shared_ptr<ParamBox> gain,
                                           std::shared_ptr<EffectsChain> fx,
                                           std::vector<std::shared_ptr<RingBuffer>> rings,
                                           std::shared_ptr<const ParamBox> scale)
    : scale_(std::move(scale)), gain_(std::move(gain)), fx_(std::move(fx)),
      rings_(std::move(rings)) {}

float SourceBlockProcessor::process(float* block, std::int64_t count) const {
    const DenormalsFlushed flushed;
    const float factor = (scale_ ? scale_->get() : 1.0f) * gain_->get();
    // Cleaned after the scaling: a finite sample times a large factor can
    // overflow, and a neutral chain passes the block on untouched.
    for (std::int64_t i = 0; i < count; ++i)
        block[i] = finiteOrZero(block[i] * factor);
    // Also for an empty block: the chain takes over pending settings.
    fx_->process(block, std::size_t(count));
    const float peak = blockPeak(block, count);
    for (const auto& ring : rings_)
        ring->write(block, count);
    return peak;
}

} // namespace velmora
