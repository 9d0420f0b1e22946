#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

class EffectsChain;
class ParamBox;
class RingBuffer;

// The one place where a captured block is scaled, cleaned and measured, for
// an application's tap and an input device alike: every sample is multiplied
// by the scale times the source gain, a product that is not finite
// becomes silence (it would otherwise reach the mix whenever the effects are
// neutral), the effects run, and the block goes to every ring. Built on the main thread;
// process() allocates, frees and locks nothing.
class SourceBlockProcessor {
public:
    // rings: stream ring, then monitor ring. Without a scale box the scale is 1.
    SourceBlockProcessor(std::shared_ptr<ParamBox> gain, std::shared_ptr<EffectsChain> fx,
                         std::vector<std::shared_ptr<RingBuffer>> rings,
                         std::shared_ptr<const ParamBox> scale = nullptr);

    // Audio thread: processes count interleaved stereo samples in place and
    // returns their peak after the effects, for the source's meter.
    float process(float* block, std::int64_t count) const;

private:
    const std::shared_ptr<const ParamBox> scale_;
    const std::shared_ptr<ParamBox> gain_;
    const std::shared_ptr<EffectsChain> fx_;
    const std::vector<std::shared_ptr<RingBuffer>> rings_;
};

} // namespace velmora
