#pragma once

#include "effects/Finite.h"

namespace velmora {

// One second-order recursive section, direct form I. Used by one thread at a
// time, so it has no locking. The default section passes the signal through.
struct Biquad {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;

    float process(float x) {
        // One bad input must not latch the recursion into NaN or infinity.
        float y = finiteOrZero(b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Redesigning a running filter keeps its state, so the signal continues.
    void setCoefficients(const Biquad& design) {
        b0 = design.b0;
        b1 = design.b1;
        b2 = design.b2;
        a1 = design.a1;
        a2 = design.a2;
    }

    void clearState() { x1 = x2 = y1 = y2 = 0.0f; }

    // Designs for 0 < freq < sampleRate / 2, computed in double precision.
    static Biquad lowShelf(double freq, double gainDB, double sampleRate);
    static Biquad highShelf(double freq, double gainDB, double sampleRate);
    static Biquad highPass(double freq, double sampleRate);
    static Biquad lowPass(double freq, double sampleRate);
};

} // namespace velmora
