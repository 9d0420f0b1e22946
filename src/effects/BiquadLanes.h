#pragma once

#include "effects/Biquad.h"
#include "effects/FloatLanes.h"

namespace velmora {

// Up to four (FloatLanes) or eight (Floats8) Biquad sections advanced
// together, one per vector lane: the same operations in the same order as
// Biquad::process, so each lane's output is the same to the bit. A lane starts
// as the default Biquad: it passes its input through. Every member is inlined
// into its caller (see Floats8).
template <class V> struct BasicBiquadLanes {
    using Vec = V;

    Vec b0 = Vec{} + 1.0f, b1{}, b2{}, a1{}, a2{};
    Vec x1{}, x2{}, y1{}, y2{};

    // A section's coefficients into a lane; its state carries on.
    [[gnu::always_inline]] void setCoefficients(int lane, const Biquad& s) {
        b0[lane] = s.b0, b1[lane] = s.b1, b2[lane] = s.b2, a1[lane] = s.a1, a2[lane] = s.a2;
    }
    // Takes a section's coefficients and state into a lane.
    [[gnu::always_inline]] void load(int lane, const Biquad& s) {
        setCoefficients(lane, s);
        x1[lane] = s.x1, x2[lane] = s.x2, y1[lane] = s.y1, y2[lane] = s.y2;
    }
    // Hands a lane's state back to its section.
    [[gnu::always_inline]] void storeState(int lane, Biquad& s) const {
        s.x1 = x1[lane], s.x2 = x2[lane], s.y1 = y1[lane], s.y2 = y2[lane];
    }

    [[gnu::always_inline]] void clearState() { x1 = x2 = y1 = y2 = Vec{}; }

    // The lanes outside the mask take their state back from `from`.
    template <class Mask>
    [[gnu::always_inline]] void keepLanes(Mask mask, const BasicBiquadLanes& from) {
        x1 = mask ? x1 : from.x1;
        x2 = mask ? x2 : from.x2;
        y1 = mask ? y1 : from.y1;
        y2 = mask ? y2 : from.y2;
    }

    // process() without the finite check, which sits on the feedback path:
    // for runs whose outputs are checked afterwards. Every lane whose output
    // is not finite is set in `bad`. While every output is finite the check
    // would change nothing, so these are process()'s bits; once one is not,
    // the run must be done again from its start with process().
    [[gnu::always_inline]] Vec processUnchecked(Vec x, Vec& bad) {
        const Vec y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        bad = markNotFinite(bad, y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    [[gnu::always_inline]] static bool anyLane(Vec bad) { return anyLaneSet(bad); }

    [[gnu::always_inline]] Vec process(Vec x) {
        const Vec y = velmora::finiteOrZero(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

using BiquadLanes = BasicBiquadLanes<FloatLanes>;
using BiquadLanes8 = BasicBiquadLanes<Floats8>;

// Lanes 2 and 3 of `to` take the sections in lanes 0 and 1 of `pair`.
[[gnu::always_inline]] inline void loadUpperPair(BiquadLanes& to, const BiquadLanes& pair) {
    const auto upper = [](FloatLanes mine, FloatLanes theirs) __attribute__((always_inline)) {
        return __builtin_shufflevector(mine, theirs, 0, 1, 4, 5);
    };
    to.b0 = upper(to.b0, pair.b0), to.b1 = upper(to.b1, pair.b1), to.b2 = upper(to.b2, pair.b2);
    to.a1 = upper(to.a1, pair.a1), to.a2 = upper(to.a2, pair.a2);
    to.x1 = upper(to.x1, pair.x1), to.x2 = upper(to.x2, pair.x2);
    to.y1 = upper(to.y1, pair.y1), to.y2 = upper(to.y2, pair.y2);
}

// Lanes 0 and 1 of `pair` take the state of lanes 2 and 3 of `from`.
[[gnu::always_inline]] inline void storeUpperPairState(const BiquadLanes& from, BiquadLanes& pair) {
    const auto lower = [](FloatLanes mine, FloatLanes theirs) __attribute__((always_inline)) {
        return __builtin_shufflevector(mine, theirs, 2, 3, 6, 7);
    };
    pair.x1 = lower(from.x1, pair.x1), pair.x2 = lower(from.x2, pair.x2);
    pair.y1 = lower(from.y1, pair.y1), pair.y2 = lower(from.y2, pair.y2);
}

// Eight lanes: those of `low`, then those of `high`.
[[gnu::always_inline]] inline BiquadLanes8 join(const BiquadLanes& low, const BiquadLanes& high) {
    const auto both = [](FloatLanes l, FloatLanes h) __attribute__((always_inline)) {
        return __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
    };
    BiquadLanes8 j;
    j.b0 = both(low.b0, high.b0), j.b1 = both(low.b1, high.b1), j.b2 = both(low.b2, high.b2);
    j.a1 = both(low.a1, high.a1), j.a2 = both(low.a2, high.a2);
    j.x1 = both(low.x1, high.x1), j.x2 = both(low.x2, high.x2);
    j.y1 = both(low.y1, high.y1), j.y2 = both(low.y2, high.y2);
    return j;
}

// The state of the eight lanes back to the halves they were joined from.
[[gnu::always_inline]] inline void storeHalvesState(const BiquadLanes8& j, BiquadLanes& low,
                                                    BiquadLanes& high) {
    const auto lowHalf = [](Floats8 v) __attribute__((always_inline)) {
        return __builtin_shufflevector(v, v, 0, 1, 2, 3);
    };
    const auto highHalf = [](Floats8 v) __attribute__((always_inline)) {
        return __builtin_shufflevector(v, v, 4, 5, 6, 7);
    };
    low.x1 = lowHalf(j.x1), low.x2 = lowHalf(j.x2), low.y1 = lowHalf(j.y1), low.y2 = lowHalf(j.y2);
    high.x1 = highHalf(j.x1), high.x2 = highHalf(j.x2);
    high.y1 = highHalf(j.y1), high.y2 = highHalf(j.y2);
}

} // namespace velmora
