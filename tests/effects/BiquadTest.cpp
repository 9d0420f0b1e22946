#include "effects/Biquad.h"

#include "Signals.h"
#include "effects/LowCut.h"
#include "effects/NoiseReduction.h"
#include "effects/PlosiveGuard.h"
#include "effects/ToneTilt.h"
#include "effects/VectorUnit.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>

namespace velmora {
namespace {

constexpr double pi = 3.141592653589793;

// Magnitude of the section's response at freq, from its stored coefficients.
double gainAt(const Biquad& s, double freq, double sampleRate) {
    std::complex<double> z1 = std::polar(1.0, -2.0 * pi * freq / sampleRate);
    std::complex<double> z2 = z1 * z1;
    double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

double dB(double gain) {
    return 20.0 * std::log10(gain);
}

TEST(Biquad, DefaultSectionPassesFiniteInputUnchanged) {
    Biquad s;
    const float inputs[] = {0.5f, -1.0f, 3.0e38f, -3.0e38f, 1.0e-40f, 0.0f, 123.25f, -7.0e-3f};
    for (float x : inputs)
        EXPECT_EQ(s.process(x), x);
}

TEST(Biquad, NonFiniteInputGivesThreeZerosThenTheSectionRunsFromZeroOutputs) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        Biquad s = Biquad::highPass(75.0, 48000.0);
        for (float x : {0.3f, -0.2f, 0.7f})
            s.process(x);
        EXPECT_EQ(s.process(b), 0.0f) << b;
        EXPECT_EQ(s.process(0.4f), 0.0f) << b;
        EXPECT_EQ(s.process(-0.1f), 0.0f) << b;
        // From here on: the last two inputs and no output history.
        Biquad reference = Biquad::highPass(75.0, 48000.0);
        reference.x1 = -0.1f;
        reference.x2 = 0.4f;
        for (float x : {0.25f, 0.5f, -0.75f, 0.125f})
            EXPECT_EQ(s.process(x), reference.process(x));
    }
}

TEST(Biquad, ShelvesAtZeroDecibelsAreUnity) {
    for (double freq : {250.0, 3500.0}) {
        for (const Biquad& s :
             {Biquad::lowShelf(freq, 0.0, 48000.0), Biquad::highShelf(freq, 0.0, 44100.0)}) {
            EXPECT_EQ(s.b0, 1.0f);
            EXPECT_EQ(s.b1, s.a1);
            EXPECT_EQ(s.b2, s.a2);
        }
    }
}

TEST(Biquad, ShelfResponses) {
    const double fs = 48000.0;
    for (double g : {-4.5, 2.25, 4.5}) {
        Biquad low = Biquad::lowShelf(250.0, g, fs);
        EXPECT_NEAR(dB(gainAt(low, 0.0, fs)), g, 1e-3);
        EXPECT_NEAR(dB(gainAt(low, 250.0, fs)), g / 2, 1e-3); // half the gain at the corner
        EXPECT_NEAR(dB(gainAt(low, fs / 2, fs)), 0.0, 1e-3);
        EXPECT_EQ(low.x1 + low.x2 + low.y1 + low.y2, 0.0f);

        Biquad high = Biquad::highShelf(3500.0, g, fs);
        EXPECT_NEAR(dB(gainAt(high, 0.0, fs)), 0.0, 1e-3);
        EXPECT_NEAR(dB(gainAt(high, 3500.0, fs)), g / 2, 1e-3);
        EXPECT_NEAR(dB(gainAt(high, fs / 2, fs)), g, 1e-3);
    }
}

TEST(Biquad, PassResponsesWithDampingOf1414) {
    struct Case {
        bool high;
        double freq, sampleRate;
    };
    const Case cases[] = {{true, 75.0, 48000.0},
                          {true, 150.0, 44100.0},
                          {true, 3000.0, 48000.0},
                          {false, 120.0, 48000.0},
                          {false, 400.0, 96000.0}};
    for (const Case& c : cases) {
        Biquad s =
            c.high ? Biquad::highPass(c.freq, c.sampleRate) : Biquad::lowPass(c.freq, c.sampleRate);
        EXPECT_EQ(s.b2, s.b0);
        double pass =
            c.high ? gainAt(s, c.sampleRate / 2, c.sampleRate) : gainAt(s, 0, c.sampleRate);
        double stop =
            c.high ? gainAt(s, 0, c.sampleRate) : gainAt(s, c.sampleRate / 2, c.sampleRate);
        EXPECT_NEAR(pass, 1.0, 1e-4) << c.freq;
        EXPECT_NEAR(stop, 0.0, 1e-2) << c.freq;
        EXPECT_NEAR(gainAt(s, c.freq, c.sampleRate), 0.707, 1e-3) << c.freq;
    }
}

TEST(Biquad, HighPassAt75HzBlocksDcAndPassesHalfTheSampleRate) {
    Biquad dc = Biquad::highPass(75.0, 48000.0);
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = dc.process(1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);

    // Float rounding near DC is amplified, so the alternating output is off
    // by about 1e-5, not exactly ±1.
    Biquad nyquist = Biquad::highPass(75.0, 48000.0);
    float plus = 0.0f, minus = 0.0f;
    for (int i = 0; i < 48000; ++i) {
        plus = nyquist.process(1.0f);
        minus = nyquist.process(-1.0f);
    }
    EXPECT_NEAR(plus, 1.0000107f, 2e-6f);
    EXPECT_NEAR(minus, -0.9999892f, 2e-6f);
}

// The stages run their filters first without the finite check and again
// with it when an output overflowed: what they give must be what sections
// checked on every sample give, overflow included.
TEST(Biquad, StagesWhoseFiltersOverflowGiveWhatCheckedSectionsGive) {
    std::vector<float> in = testsignals::noise(3000, 0.5f, 4);
    for (std::size_t i = 2 * 1000; i < 2 * 1006; ++i) // inside a chunk, alternating
        in[i] = (i / 2) % 2 ? 3.3e38f : -3.3e38f;
    const auto checked = [&in](std::vector<Biquad> chain) {
        std::vector<float> out = in;
        Biquad left[2], right[2];
        for (std::size_t k = 0; k < chain.size(); ++k)
            left[k].setCoefficients(chain[k]), right[k].setCoefficients(chain[k]);
        for (std::size_t i = 0; i < out.size(); i += 2)
            for (std::size_t k = 0; k < chain.size(); ++k)
                out[i] = left[k].process(out[i]), out[i + 1] = right[k].process(out[i + 1]);
        return out;
    };
    const auto inBlocks = [&in](auto& stage, std::size_t frames = 128) {
        std::vector<float> out = in;
        for (std::size_t i = 0; i < out.size(); i += 2 * frames)
            stage.process(out.data() + i, std::min(frames, (out.size() - i) / 2));
        return out;
    };

    LowCut lowCut;
    lowCut.setCorner(150, 48000);
    const std::vector<float> cut = inBlocks(lowCut);
    EXPECT_EQ(cut, checked({Biquad::highPass(150, 48000)}));
    EXPECT_EQ(cut[2 * 1001], 0.0f) << "the overflow was not reached";

    // The high shelf runs a few frames behind the low one within a block:
    // blocks shorter than that lag and longer than a chunk.
    const std::vector<float> shelved =
        checked({Biquad::lowShelf(250, -2.25, 48000), Biquad::highShelf(3500, 2.25, 48000)});
    for (std::size_t frames : {1, 2, 3, 128, 1000}) {
        ToneTilt tilt;
        tilt.setTilt(0.5f, 48000);
        EXPECT_EQ(inBlocks(tilt, frames), shelved) << "blocks of " << frames;
    }

    NoiseReduction nr;
    nr.prepare(48000);
    for (float x : inBlocks(nr))
        ASSERT_TRUE(std::isfinite(x));
}

// The low cut runs inside the plosive guard's filter, and the tilt inside
// the noise reduction's band split, several frames ahead of them: together
// they must give the bits of the stages run one after the other, at every
// block length (shorter than that lead, longer than a chunk), where a filter
// overflows, and with the state they hand on from block to block.
TEST(Biquad, StagesRunTogetherGiveTheBitsOfTheStagesRunApart) {
    std::vector<float> overflowing = testsignals::noise(3000, 0.5f, 6);
    for (std::size_t i = 2 * 1000; i < 2 * 1006; ++i)
        overflowing[i] = (i / 2) % 2 ? 3.3e38f : -3.3e38f;
    const struct {
        const char* name;
        std::vector<float> in;
    } signals[] = {{"speech", testsignals::speechWithEverything(48000)},
                   {"overflowing", overflowing}};
    const auto inBlocks = [](std::vector<float> out, std::size_t frames, auto process) {
        for (std::size_t i = 0; i < out.size(); i += 2 * frames)
            process(out.data() + i, std::min(frames, (out.size() - i) / 2));
        return out;
    };
    // `first` then `second` apart, and second.process(block, n, first).
    const auto compare = [&inBlocks](const std::vector<float>& in, std::size_t frames, auto first,
                                     auto second, auto state) {
        auto firstApart = first, firstTogether = first;
        auto secondApart = second, secondTogether = second;
        EXPECT_EQ(inBlocks(in, frames,
                           [&](float* block, std::size_t n) {
                               secondTogether.process(block, n, firstTogether);
                           }),
                  inBlocks(in, frames, [&](float* block, std::size_t n) {
                      firstApart.process(block, n);
                      secondApart.process(block, n);
                  }));
        EXPECT_EQ(state(secondTogether), state(secondApart));
    };
    LowCut cut;
    cut.setCorner(150, 48000);
    PlosiveGuard guard;
    guard.prepare(48000);
    ToneTilt tilt;
    tilt.setTilt(0.5f, 48000);
    NoiseReduction nr;
    nr.prepare(48000);
    const VectorUnit initial = vectorUnit();
    for (VectorUnit unit : {VectorUnit::baseline, VectorUnit::avx2}) {
        if (!chooseVectorUnit(unit)) continue;
        for (const auto& signal : signals) {
            for (std::size_t frames : {1, 2, 3, 5, 128, 1000}) {
                SCOPED_TRACE(testing::Message() << signal.name << ", blocks of " << frames
                                                << ", vector unit " << int(unit));
                compare(signal.in, frames, cut, guard,
                        [](const PlosiveGuard& g) { return g.gain(); });
                compare(signal.in, frames, tilt, nr,
                        [](const NoiseReduction& r) { return r.gains(); });
            }
        }
    }
    chooseVectorUnit(initial);
}

} // namespace
} // namespace velmora
