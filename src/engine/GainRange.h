#pragma once

namespace velmora {

// Gains and volumes are set by faders from silence to +6 dB; a stored value
// outside that range was not written by them and is treated like one of the
// wrong type. The margin covers the float a fader's right end rounds to.
inline bool isFaderGain(double value) {
    constexpr double kPlus6dB = 1.9952623149688795; // 10^(6/20)
    return value >= 0.0 && value <= kPlus6dB * (1.0 + 1e-6);
}

} // namespace velmora
