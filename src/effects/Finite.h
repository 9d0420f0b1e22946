#pragma once

#include <cfloat>
#include <cmath>

namespace velmora {

// x, or 0 when x is NaN or ±infinity. Written as a comparison rather than
// std::isfinite so that it compiles to a float mask instead of a trip through
// the integer registers, which sits on every filter's feedback path.
inline float finiteOrZero(float x) {
    return std::fabs(x) <= FLT_MAX ? x : 0.0f;
}

} // namespace velmora
