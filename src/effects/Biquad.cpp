/*
 * Computes second-order filter coefficients for shelves and passes from a frequency, a sample rate
 * and, for shelves, a gain. Each factory works in double from the sine and cosine of the
 * normalized frequency, then section() divides by a0 and narrows to float, so a0 is not stored.
 */
#include "effects/Biquad.h"

namespace velmora {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSqrt2 = 1.4142135623730951;
// The damping of the high- and low-pass sections: 1.414, deliberately not √2.
constexpr double kPassDamping = 1.414;

Biquad section(double b0, double b1, double b2, double a1, double a2, double a0) {
    Biquad s;
    s.b0 = static_cast<float>(b0 / a0);
    s.b1 = static_cast<float>(b1 / a0);
    s.b2 = static_cast<float>(b2 / a0);
    s.a1 = static_cast<float>(a1 / a0);
    s.a2 = static_cast<float>(a2 / a0);
    return s;
}

struct Angle {
    double cs, sn;
};

Angle angle(double freq, double sampleRate) {
    // Radians per sample: 12000 Hz at 48000 Hz gives a quarter turn, so cs is about 0 and sn about
    // 1.
    double w0 = freq * kTwoPi / sampleRate;
    return {std::cos(w0), std::sin(w0)};
}

} // namespace

Biquad Biquad::lowShelf(double freq, double gainDB, double sampleRate) {
    auto [cs, sn] = angle(freq, sampleRate);
    // A is the square root of the linear gain: 12 dB gives about 2, and the shelf reaches A * A,
    // about 4. At 0 dB A is 1, numerator and denominator match, and the signal passes unchanged.
    double A = std::pow(10.0, gainDB / 40.0);
    double alpha = sn * 0.5 * kSqrt2;
    double k = 2.0 * std::sqrt(A) * alpha;
    double a0 = (A + 1) + (A - 1) * cs + k;
    return section(A * ((A + 1) - (A - 1) * cs + k), 2 * A * ((A - 1) - (A + 1) * cs),
                   A * ((A + 1) - (A - 1) * cs - k), -2 * ((A - 1) + (A + 1) * cs),
                   (A + 1) + (A - 1) * cs - k, a0);
}

Biquad Biquad::highShelf(double freq, double gainDB, double sampleRate) {
    auto [cs, sn] = angle(freq, sampleRate);
    double A = std::pow(10.0, gainDB / 40.0);
    double alpha = sn * 0.5 * kSqrt2;
    double k = 2.0 * std::sqrt(A) * alpha;
    // The low shelf with the signs of the cs terms swapped, which moves the gain above freq.
    double a0 = (A + 1) - (A - 1) * cs + k;
    return section(A * ((A + 1) + (A - 1) * cs + k), -2 * A * ((A - 1) + (A + 1) * cs),
                   A * ((A + 1) + (A - 1) * cs - k), 2 * ((A - 1) - (A + 1) * cs),
                   (A + 1) - (A - 1) * cs - k, a0);
}

Biquad Biquad::highPass(double freq, double sampleRate) {
    auto [cs, sn] = angle(freq, sampleRate);
    double alpha = sn / kPassDamping;
    double a0 = 1 + alpha;
    Biquad s = section((1 + cs) / 2, -(1 + cs), 0.0, -2 * cs, 1 - alpha, a0);
    // The outer coefficients are equal, so the rounded b0 is copied.
    s.b2 = s.b0;
    return s;
}

Biquad Biquad::lowPass(double freq, double sampleRate) {
    auto [cs, sn] = angle(freq, sampleRate);
    double alpha = sn / kPassDamping;
    double a0 = 1 + alpha;
    // At 0 Hz both coefficient sums are 2 - 2 * cs before scaling, so the gain there is 1.
    Biquad s = section((1 - cs) / 2, 1 - cs, 0.0, -2 * cs, 1 - alpha, a0);
    s.b2 = s.b0;
    return s;
}

} // namespace velmora
