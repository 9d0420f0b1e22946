/*
 * Sums a set of rings into a scratch block, applies volume and limiter, and copies the result into
 * the device buffers. A call longer than the scratch block runs in several passes, for instance
 * 4096, 4096 and 1808 frames for 10000. The ring list and the volume are read once per call, so
 * all its passes share them, while the limiter's gain carries on from pass to pass.
 */
#include "rt/OutputRenderer.h"

#include "effects/DenormalsFlushed.h"
#include "effects/Finite.h"
#include "rt/Limiter.h"
#include "rt/ParamBox.h"
#include "rt/RingSetBox.h"

#include <algorithm>

namespace velmora {

OutputRenderer::OutputRenderer(std::shared_ptr<RingSetBox> ringSet,
                               std::shared_ptr<Limiter> limiter, std::shared_ptr<ParamBox> volume)
    : ringSet_(std::move(ringSet)), limiter_(std::move(limiter)), volume_(std::move(volume)),
      mix_(2 * kMaxFrames) {}

OSStatus OutputRenderer::render(std::uint32_t frames, AudioBufferList& output) {
    const DenormalsFlushed flushed;
    // Held until the call returns, so setRings cannot free the list while a pass still reads it.
    const RingSetBox::Snapshot rings = ringSet_->snapshot();
    const float volume = volume_->get();
    float* mix = mix_.data();

    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kMaxFrames);
        const std::int64_t count = 2 * std::int64_t(n);
        std::fill(mix, mix + count, 0.0f);
        for (const auto& ring : rings)
            ring->mixInto(mix, count);
        // The sum of finite rings and its product with the volume can still
        // overflow; the limiter turns infinity into NaN, so it gets neither.
        for (std::int64_t i = 0; i < count; ++i)
            mix[i] = finiteOrZero(mix[i] * volume);
        limiter_->process(mix, count);

        std::uint32_t b = 0;
        for (AudioBuffer& buffer : output) {
            // Counted before the null check: a first buffer without data still leaves right to the
            // second.
            const std::uint32_t channel = b++ == 0 ? 0 : 1;
            if (!buffer.data) continue;
            const std::uint32_t room = buffer.dataByteSize / sizeof(float);
            for (std::uint32_t i = 0; i < n && done + i < room; ++i)
                buffer.data[done + i] = mix[channel + 2 * i];
        }
        done += n;
    }
    return kStatusOK;
}

} // namespace velmora
