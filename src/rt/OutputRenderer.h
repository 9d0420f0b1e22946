#pragma once

#include "rt/AudioBuffer.h"

#include <memory>
#include <vector>

namespace velmora {

class Limiter;
class ParamBox;
class RingSetBox;

// The render callback of one output: the sum of one block from every ring of
// its ring set, times the output volume, cleaned of anything not finite,
// through the output's limiter, left to
// the first device buffer and right to every further one. Its scratch block
// is allocated here, on the main thread; rendering allocates nothing.
class OutputRenderer {
public:
    // Frames mixed in one pass; longer blocks are rendered in passes of this size.
    static constexpr std::uint32_t kMaxFrames = 4096;

    OutputRenderer(std::shared_ptr<RingSetBox> ringSet, std::shared_ptr<Limiter> limiter,
                   std::shared_ptr<ParamBox> volume);

    // Audio thread.
    OSStatus render(std::uint32_t frames, AudioBufferList& output);

private:
    const std::shared_ptr<RingSetBox> ringSet_;
    const std::shared_ptr<Limiter> limiter_;
    const std::shared_ptr<ParamBox> volume_;
    std::vector<float> mix_;
};

} // namespace velmora
