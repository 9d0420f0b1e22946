#include "platform/sim/Tone.h"

#include <cmath>
#include <numbers>

namespace velmora {

float Tone::sample(std::uint64_t frame, double sampleRate) const {
    if (frequency == 0.0) return level;
    // The phase is reduced in whole cycles first so that long runs keep their precision.
    const double cycles = std::fmod(double(frame) * frequency / sampleRate, 1.0);
    return level * float(std::sin(2.0 * std::numbers::pi * cycles));
}

} // namespace velmora
