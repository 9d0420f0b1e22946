#include "rt/Limiter.h"

#include "rt/BlockPeak.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void Limiter::process(float* samples, std::int64_t count) {
    float g = gain;
    // At unity gain a block under the ceiling leaves every frame's target at 1
    // and the gain at exactly 1, so every sample would come back unchanged.
    if (g == 1.0f && !(ceiling < blockPeak(samples, count))) return;
    for (std::int64_t i = 0; i + 1 < count; i += 2) {
        const float peak = std::max(std::fabs(samples[i]), std::fabs(samples[i + 1]));
        float target = 1.0f;
        if (ceiling < g * peak) target = ceiling / std::max(peak, 1e-9f);
        if (target < g) {
            g = target;
        } else {
            // In float the release stalls short of its target (about 1e-4
            // under unity at 48 kHz) once a step is under half a unit in the
            // last place: a step that no longer moves the gain has arrived.
            const float released = target + releaseCoeff * (g - target);
            g = released == g ? target : released;
        }
        // Releasing before the next attack lets a frame pass the ceiling by
        // one release step of its peak: for a loud input that is far above
        // full scale, so the output is held at the ceiling.
        samples[i] = std::clamp(samples[i] * g, -ceiling, ceiling);
        samples[i + 1] = std::clamp(samples[i + 1] * g, -ceiling, ceiling);
    }
    gain = g;
}

} // namespace velmora
