#pragma once

#include "effects/FloatLanes.h"

#include <bit>
#include <cstdint>

namespace velmora {

// x^y per lane for positive, normal x, rounded once from double-precision
// arithmetic: within one unit in the last place of the C library's powf, so
// the gain of a sample moves by at most about 1.2e-7 of itself. Other lanes
// give some finite value. Inline, so that it is compiled for the caller's
// vector unit.
[[gnu::always_inline]] inline Floats8 powerLanes(Floats8 x, float y) {
    using Floats4 = float __attribute__((vector_size(16)));
    using Doubles4 = double __attribute__((vector_size(32)));
    using Int64s4 = std::int64_t __attribute__((vector_size(32)));

    // x = 2^e × m with m in [√½, √2).
    constexpr std::int32_t kMantissa = 0x007fffff, kOne = 0x3f800000, kUnit = 0x00800000;
    constexpr std::int32_t kSqrt2 = 0x3fb504f3;
    const Ints8 bits = __builtin_bit_cast(Ints8, x);
    Ints8 e = ((bits >> 23) & 0xff) - 127;
    Ints8 mBits = (bits & kMantissa) | kOne;
    const Ints8 over = mBits > kSqrt2; // −1 where m ≥ √2: halve it
    mBits -= over & kUnit;
    e -= over;
    const Floats8 m = __builtin_bit_cast(Floats8, mBits);
    const Floats8 ef = __builtin_convertvector(e, Floats8);

    const auto half = [&](Floats4 mh, Floats4 eh) __attribute__((always_inline)) {
        const Doubles4 md = __builtin_convertvector(mh, Doubles4);
        // log2 m = 2 atanh(t) / ln 2 with t = (m − 1) / (m + 1), |t| ≤ 0.172;
        // the series to t^11 leaves less than 3e-11.
        const Doubles4 t = (md - 1.0) / (md + 1.0);
        const Doubles4 t2 = t * t;
        constexpr double kTwoOverLn2 = 2.8853900817779268; // 2 / ln 2
        Doubles4 p = t2 * (kTwoOverLn2 / 11.0) + kTwoOverLn2 / 9.0;
        p = p * t2 + kTwoOverLn2 / 7.0;
        p = p * t2 + kTwoOverLn2 / 5.0;
        p = p * t2 + kTwoOverLn2 / 3.0;
        p = p * t2 + kTwoOverLn2;
        const Doubles4 z = (__builtin_convertvector(eh, Doubles4) + t * p) * static_cast<double>(y);
        // 2^z = 2^k × 2^f with k = round(z), |f| ≤ ½: the integer lands in
        // the low bits of z + 1.5 × 2^52; Taylor to f^8 leaves less than 4e-10.
        constexpr double kRound = 6755399441055744.0;
        const Doubles4 shifted = z + kRound;
        const Doubles4 f = (z - (shifted - kRound)) * 0.6931471805599453; // × ln 2
        Doubles4 q = f * (1.0 / 40320.0) + 1.0 / 5040.0;
        q = q * f + 1.0 / 720.0;
        q = q * f + 1.0 / 120.0;
        q = q * f + 1.0 / 24.0;
        q = q * f + 1.0 / 6.0;
        q = q * f + 0.5;
        q = q * f + 1.0;
        q = q * f + 1.0;
        const Int64s4 scale = (__builtin_bit_cast(Int64s4, shifted) + 1023) << 52;
        return __builtin_convertvector(q * __builtin_bit_cast(Doubles4, scale), Floats4);
    };
    const Floats4 lo = half(__builtin_shufflevector(m, m, 0, 1, 2, 3),
                            __builtin_shufflevector(ef, ef, 0, 1, 2, 3));
    const Floats4 hi = half(__builtin_shufflevector(m, m, 4, 5, 6, 7),
                            __builtin_shufflevector(ef, ef, 4, 5, 6, 7));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

} // namespace velmora
