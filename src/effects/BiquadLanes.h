#pragma once

#include "effects/Biquad.h"
#include "effects/FloatLanes.h"

namespace velmora {

// Up to four Biquad sections advanced together, one per vector lane: the same
// operations in the same order as Biquad::process, so each lane's output is
// the same to the bit. A lane starts as the default Biquad: it passes its
// input through.
struct BiquadLanes {
    using Vec = FloatLanes;

    Vec b0 = broadcast(1.0f), b1{}, b2{}, a1{}, a2{};
    Vec x1{}, x2{}, y1{}, y2{};

    // A section's coefficients into a lane; its state carries on.
    void setCoefficients(int lane, const Biquad& s) {
        b0[lane] = s.b0, b1[lane] = s.b1, b2[lane] = s.b2, a1[lane] = s.a1, a2[lane] = s.a2;
    }
    // Takes a section's coefficients and state into a lane.
    void load(int lane, const Biquad& s) {
        setCoefficients(lane, s);
        x1[lane] = s.x1, x2[lane] = s.x2, y1[lane] = s.y1, y2[lane] = s.y2;
    }
    // Hands a lane's state back to its section.
    void storeState(int lane, Biquad& s) const {
        s.x1 = x1[lane], s.x2 = x2[lane], s.y1 = y1[lane], s.y2 = y2[lane];
    }

    void clearState() { x1 = x2 = y1 = y2 = Vec{}; }

    // The lanes outside the mask take their state back from `from`.
    void keepLanes(MaskLanes mask, const BiquadLanes& from) {
        x1 = select(mask, x1, from.x1);
        x2 = select(mask, x2, from.x2);
        y1 = select(mask, y1, from.y1);
        y2 = select(mask, y2, from.y2);
    }

    // process() without the finite check, which sits on the feedback path:
    // for runs whose outputs are checked afterwards. Every lane whose output
    // is not finite is set in `bad`. While every output is finite the check
    // would change nothing, so these are process()'s bits; once one is not,
    // the run must be done again from its start with process().
    Vec processUnchecked(Vec x, Vec& bad) {
        const Vec y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        bad = _mm_or_ps(bad, _mm_cmpnle_ps(absLanes(y), broadcast(FLT_MAX)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    static bool anyLane(Vec bad) { return _mm_movemask_ps(bad) != 0; }

    Vec process(Vec x) {
        const Vec y = velmora::finiteOrZero(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace velmora
