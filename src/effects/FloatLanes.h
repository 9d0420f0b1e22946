#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

namespace velmora {

// Four floats in one vector register; arithmetic on it is the same IEEE
// operation in every lane.
using FloatLanes = float __attribute__((vector_size(16)));
using MaskLanes = std::int32_t __attribute__((vector_size(16)));

inline FloatLanes broadcast(float x) {
    return FloatLanes{} + x;
}

// finiteOrZero in every lane.
inline FloatLanes finiteOrZero(FloatLanes v) {
    const MaskLanes bits = std::bit_cast<MaskLanes>(v);
    const FloatLanes magnitude = std::bit_cast<FloatLanes>(bits & (MaskLanes{} + 0x7fffffff));
    const MaskLanes finite = magnitude <= broadcast(FLT_MAX);
    return std::bit_cast<FloatLanes>(bits & finite);
}

} // namespace velmora
