/*
 * Checks the compressor's fast power function and its whole gain path against plain std::pow. The
 * first test compares powerLanes with the library result in units of the last place. The second
 * calls prepare, setStrength and then process on speech, and holds the output against
 * exactlyCompressed, which works frame by frame in one pass.
 */
#include "effects/Compressor.h"

#include "Signals.h"
#include "effects/FXParams.h"
#include "effects/PowerLanes.h"
#include "effects/TimeConstant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace testsignals;

TEST(PowerLanes, WithinOneUnitInTheLastPlaceOfPowf) {
    // Envelope-over-threshold ratios from just above 1 to far above any
    // signal, across every mantissa (and both sides of the √2 split), with the
    // compressor's exponents and two others.
    for (float y : {-0.5f, static_cast<float>(1.0 - 1.0 / 3.0) * -1.0f, -0.75f, -1.0f, 0.37f}) {
        std::int32_t worst = 0;
        // Multiplying by the step keeps the spacing relative: about 71,000 values per exponent, as
        // dense around 2 as around 500,000.
        for (float x = 1.0000001f; x < 1.0e6f; x *= 1.0001937f) {
            const Floats8 got = powerLanes(Floats8{} + x, y);
            // The bits of two positive floats, read as integers, differ by the number of steps
            // between them, so 1 means neighbours. The input lanes all hold the same x; the result
            // is read from lane 3.
            const std::int32_t units =
                std::bit_cast<std::int32_t>(got[3]) - std::bit_cast<std::int32_t>(std::pow(x, y));
            worst = std::max(worst, units < 0 ? -units : units);
        }
        EXPECT_LE(worst, 1) << y;
    }
}

// The compressor as written with the C library's powf: the gain of every
// frame from its envelope, one after the other.
std::vector<float> exactlyCompressed(std::vector<float> in, double rate, std::int64_t comp) {
    const CompressionOption& row = compressionOptions[static_cast<std::size_t>(comp)];
    const float threshold = static_cast<float>(std::pow(10.0, row.thresholdDB / 20.0));
    const float slope = static_cast<float>(1.0 - 1.0 / row.ratio);
    const float makeup = static_cast<float>(std::pow(10.0, row.makeupDB / 20.0));
    const float att = timeConstant(rate, 0.005), rel = timeConstant(rate, 0.15);
    float env = 0.0f;
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        float peak = std::max(std::fabs(in[i]), std::fabs(in[i + 1]));
        env += (peak - env) * (env < peak ? att : rel);
        float g = makeup;
        // With ratio 3 the slope is 2/3, so an envelope at 4 times the threshold gives 4^(-2/3),
        // about 0.40. Below the threshold the power would exceed 1 and boost the signal, hence the
        // condition.
        if (env > threshold) g *= std::pow(env / threshold, -slope);
        in[i] *= g;
        in[i + 1] *= g;
    }
    return in;
}

TEST(Compressor, StaysWithinAMillionthOfFullScaleOfTheExactGainOnSpeech) {
    for (double rate : {44100.0, 48000.0}) {
        std::vector<float> speech = speechWithEverything(rate);
        for (float& x : speech)
            x = std::isfinite(x) ? x : 0.0f; // as the chain hands it over
        for (float louder : {1.0f, 4.0f}) {
            std::vector<float> in = speech;
            for (float& x : in)
                x *= louder;
            for (std::int64_t comp = 1; comp <= 3; ++comp) {
                Compressor compressor;
                compressor.prepare(rate);
                compressor.setStrength(comp);
                std::vector<float> out = in;
                // The count passed to process is in frames, so 100 frames advance i by 200 floats.
                // The envelope has to carry over between blocks to match the reference's single
                // pass.
                for (std::size_t i = 0; i < out.size(); i += 2 * 100) // blocks across chunks
                    compressor.process(out.data() + i,
                                       std::min<std::size_t>(100, (out.size() - i) / 2));
                const std::vector<float> exact = exactlyCompressed(in, rate, comp);
                float worst = 0.0f;
                for (std::size_t i = 0; i < out.size(); ++i)
                    worst = std::max(worst, std::fabs(out[i] - exact[i]));
                EXPECT_LE(worst, 1e-6f) << rate << " Hz, ×" << louder << ", row " << comp;
                EXPECT_GT(worst, 0.0f) << "the signal never reached the threshold";
            }
        }
    }
}

} // namespace
} // namespace velmora
