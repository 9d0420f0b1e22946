/*
 * Builds a stereo or multichannel stream description, or none when the rate is not finite and
 * positive or channels is zero.
 */
#include "platform/AudioTypes.h"

#include <cmath>

namespace velmora {

std::optional<StreamFormat> StreamFormat::standard(double sampleRate, std::uint32_t channels) {
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0 || channels == 0) return std::nullopt;
    return StreamFormat{sampleRate, channels, false};
}

} // namespace velmora
