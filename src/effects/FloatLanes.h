#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

namespace velmora {

// Four floats in one vector register; arithmetic on it is the same IEEE
// operation in every lane.
using FloatLanes = float __attribute__((vector_size(16)));
using MaskLanes = std::int32_t __attribute__((vector_size(16)));
// Eight floats: one AVX register, or two SSE registers on baseline x86-64.
using Floats8 = float __attribute__((vector_size(32)));

inline FloatLanes broadcast(float x) {
    return FloatLanes{} + x;
}

// Per lane: a where the mask is set, else b.
inline FloatLanes select(MaskLanes mask, FloatLanes a, FloatLanes b) {
    return std::bit_cast<FloatLanes>((mask & std::bit_cast<MaskLanes>(a)) |
                                     (~mask & std::bit_cast<MaskLanes>(b)));
}

// std::max in every lane: b where a < b, else a.
inline FloatLanes maxLanes(FloatLanes a, FloatLanes b) {
    return select(a < b, b, a);
}

// std::fabs in every lane.
inline FloatLanes absLanes(FloatLanes v) {
    return std::bit_cast<FloatLanes>(std::bit_cast<MaskLanes>(v) & (MaskLanes{} + 0x7fffffff));
}

// finiteOrZero in every lane.
inline FloatLanes finiteOrZero(FloatLanes v) {
    return select(absLanes(v) <= broadcast(FLT_MAX), v, FloatLanes{});
}

// finiteOrZero in every lane of eight.
[[gnu::always_inline]] inline Floats8 finiteOrZero(Floats8 v) {
    using Ints8 = std::int32_t __attribute__((vector_size(32)));
    const Floats8 magnitude =
        std::bit_cast<Floats8>(std::bit_cast<Ints8>(v) & (Ints8{} + 0x7fffffff));
    return std::bit_cast<Floats8>(std::bit_cast<Ints8>(v) & (magnitude <= FLT_MAX));
}

} // namespace velmora
