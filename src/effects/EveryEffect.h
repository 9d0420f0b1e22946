#pragma once

#include "effects/FXParams.h"

namespace velmora {

// Every stage of the chain switched on, each option at its last row: the
// record that runs the whole chain in velmora-fx bench, the benchmarks and the
// tests.
inline FXParams everyEffect() {
    FXParams fx;
    fx.lowcut = 2; // 150 Hz
    fx.tilt = 0.5f;
    fx.comp = 3;
    fx.reverbChar = 2; // Hall
    fx.reverbMix = 0.5f;
    fx.plosive = true;
    fx.denoise = true;
    return fx;
}

} // namespace velmora
