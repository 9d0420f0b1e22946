#pragma once

#include "effects/FXParams.h"

namespace velmora::bench {

// Every stage of the chain switched on, as the benchmarks measure it.
inline FXParams everyEffect() {
    FXParams fx;
    fx.lowcut = 1;
    fx.tilt = 0.4f;
    fx.comp = 2;
    fx.autoGain = true;
    fx.reverbChar = 1;
    fx.reverbMix = 0.3f;
    fx.plosive = true;
    fx.denoise = true;
    return fx;
}

} // namespace velmora::bench
