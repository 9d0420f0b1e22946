#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <xmmintrin.h>

namespace velmora {

// Four floats in one vector register; arithmetic on it is the same IEEE
// operation in every lane.
using FloatLanes = float __attribute__((vector_size(16)));
using MaskLanes = std::int32_t __attribute__((vector_size(16)));
// Eight floats: one AVX register, or two SSE registers on baseline x86-64.
// Code that takes them is inlined into its caller: an out-of-line call
// passes them differently in AVX2 code than in baseline code.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));

inline FloatLanes broadcast(float x) {
    return FloatLanes{} + x;
}

// The bitwise operations below are the floating-point forms (andps and
// the like): their integer forms would move each value between the
// processor's integer and floating-point domains, a cycle each way, on the
// filters' feedback paths.

// Per lane: v where the mask is set, else 0.
inline FloatLanes maskLanes(FloatLanes v, MaskLanes mask) {
    return _mm_and_ps(v, std::bit_cast<FloatLanes>(mask));
}

// Per lane: a where the mask (all ones or zero per lane) is set, else b. The
// compiler picks the form for the unit: one blend with AVX, the three bitwise
// floating-point operations without.
inline FloatLanes select(MaskLanes mask, FloatLanes a, FloatLanes b) {
    return mask ? a : b;
}

// std::max in every lane: b where a < b, else a. maxps(b, a) is b where
// b > a, else a: the same, NaNs and signed zeros included.
inline FloatLanes maxLanes(FloatLanes a, FloatLanes b) {
    return _mm_max_ps(b, a);
}

// std::fabs in every lane.
inline FloatLanes absLanes(FloatLanes v) {
    return maskLanes(v, MaskLanes{} + 0x7fffffff);
}

// finiteOrZero in every lane.
inline FloatLanes finiteOrZero(FloatLanes v) {
    return maskLanes(v, absLanes(v) <= broadcast(FLT_MAX));
}

// std::fabs in every lane of eight, with builtins only (see Floats8).
[[gnu::always_inline]] inline Floats8 absLanes(Floats8 v) {
    return __builtin_bit_cast(Floats8, __builtin_bit_cast(Ints8, v) & (Ints8{} + 0x7fffffff));
}

// finiteOrZero in every lane of eight.
[[gnu::always_inline]] inline Floats8 finiteOrZero(Floats8 v) {
    return absLanes(v) <= FLT_MAX ? v : Floats8{};
}

// `bad` with every lane set (all ones) where v is not finite.
inline FloatLanes markNotFinite(FloatLanes bad, FloatLanes v) {
    return _mm_or_ps(bad, _mm_cmpnle_ps(absLanes(v), broadcast(FLT_MAX)));
}

// markNotFinite in every lane of eight.
[[gnu::always_inline]] inline Floats8 markNotFinite(Floats8 bad, Floats8 v) {
    return __builtin_bit_cast(Floats8, __builtin_bit_cast(Ints8, bad) | ~(absLanes(v) <= FLT_MAX));
}

// Whether any lane is set.
inline bool anyLaneSet(FloatLanes v) {
    return _mm_movemask_ps(v) != 0;
}

[[gnu::always_inline]] inline bool anyLaneSet(Floats8 v) {
    return anyLaneSet(_mm_or_ps(__builtin_shufflevector(v, v, 0, 1, 2, 3),
                                __builtin_shufflevector(v, v, 4, 5, 6, 7)));
}

} // namespace velmora
