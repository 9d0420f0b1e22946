#include "Signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

constexpr std::size_t kBlock = 128;   // frames of one graph cycle
constexpr std::size_t kWindow = 2400; // frames of one 50 ms window
constexpr std::size_t kBlocks = 48000 / kBlock;

// One tone of a mix as its client delivers it, a block at a time, until
// `endsAt`. At the blocks of `missed` it alternately comes a block late (and
// is silent for that block) or loses a block.
struct Tone {
    double hz;
    double amplitude;
    std::set<std::size_t> missed;
    std::size_t endsAt = kBlocks;
};

// A block in each of these 50 ms windows.
std::set<std::size_t> inWindows(std::initializer_list<std::size_t> windows) {
    std::set<std::size_t> blocks;
    for (std::size_t w : windows)
        blocks.insert((w * kWindow + kWindow / 2) / kBlock);
    return blocks;
}

// One second of the tones' sum as an output plays it; the output itself
// misses the blocks of `silent`.
std::vector<float> mix(const std::vector<Tone>& tones, const std::set<std::size_t>& silent) {
    std::vector<float> out(kBlocks * kBlock, 0.0f);
    for (const Tone& tone : tones) {
        std::size_t frame = 0; // of the tone
        bool lateNext = true;
        for (std::size_t b = 0; b < tone.endsAt; ++b) {
            if (tone.missed.count(b)) {
                const bool late = lateNext;
                lateNext = !lateNext;
                if (late) continue; // silent now, a block behind from here on
                frame += kBlock;    // a block lost
            }
            for (std::size_t i = 0; i < kBlock; ++i, ++frame) {
                if (silent.count(b)) continue;
                out[b * kBlock + i] +=
                    float(tone.amplitude *
                          std::sin(2.0 * std::numbers::pi * tone.hz * double(frame) / 48000));
            }
        }
    }
    return out;
}

TEST(SteadyToneAmplitudes, AreTheLevelsWhereTheRecordingRunsWithoutABreak) {
    // Eleven windows of twenty, in three bursts, hold a missed cycle: more
    // than half of them, as on a loaded machine.
    const auto bursts = inWindows({3, 4, 5, 6, 10, 11, 12, 13, 17, 18, 19});
    std::set<std::size_t> mostBlocks;
    for (std::size_t b = 0; b < kBlocks; ++b)
        if (b % 3 != 0) mostBlocks.insert(b);
    using Levels = std::optional<std::vector<double>>;
    std::set<std::size_t> everyFourth;
    for (std::size_t b = 1; b < kBlocks; b += 4)
        everyFourth.insert(b);
    struct Case {
        const char* what;
        std::vector<Tone> tones;
        std::set<std::size_t> silent;
        Levels levels;                      // at `hz`
        std::vector<Sine> unexplained = {}; // what is heard instead
        std::vector<double> hz = {440, 660};
    };
    const Case cases[] = {
        {"steady", {{440, 0.25, {}}, {660, 0.25, {}}}, {}, Levels({0.25, 0.25})},
        {"a capture missing cycles",
         {{440, 0.25, bursts}, {660, 0.25, {}}},
         {},
         Levels({0.25, 0.25})},
        {"the output missing cycles",
         {{440, 0.25, {}}, {660, 0.25, {}}},
         bursts,
         Levels({0.25, 0.25})},
        {"wrong gains among missed cycles",
         {{440, 0.3, bursts}, {660, 0.2, {}}},
         bursts,
         Levels({0.3, 0.2})},
        {"a tone gone after a third",
         {{440, 0.25, {}, kBlocks / 3}, {660, 0.25, {}}},
         {},
         Levels({0.0, 0.25})},
        {"nothing playing", {}, {}, Levels({0.0, 0.0})},
        {"the output missing most cycles",
         {{440, 0.25, {}}, {660, 0.25, {}}},
         mostBlocks,
         std::nullopt},
        {"450 Hz where 440 is expected",
         {{450, 0.25, {}}, {660, 0.25, {}}},
         {},
         std::nullopt,
         {{450, 0.25}}},
        {"a tone beside the expected ones",
         {{440, 0.25, {}}, {660, 0.25, {}}, {1000, 0.1, {}}},
         {},
         std::nullopt,
         {{1000, 0.1}}},
        {"450 Hz among missed cycles",
         {{450, 0.25, bursts}, {660, 0.25, {}}},
         bursts,
         std::nullopt,
         {{450, 0.25}}},
        {"other tones instead of both",
         {{450, 0.25, {}}, {1000, 0.1, {}}},
         {},
         std::nullopt,
         {{450, 0.25}, {1000, 0.1}}},
        {"a loud 450 Hz alone among missed cycles",
         {{450, 0.5, bursts}},
         bursts,
         std::nullopt,
         {{450, 0.5}},
         {440}},
        {"a resampled tone alone", {{478.9, 0.5, {}}}, {}, std::nullopt, {{478.9, 0.5}}, {440}},
        {"a tone missing cycles all along, the output most",
         {{440, 0.25, everyFourth}, {660, 0.25, {}}},
         mostBlocks,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto measured = steadyToneAmplitudes(mix(c.tones, c.silent), c.hz);
        ASSERT_EQ(bool(measured), c.levels.has_value()) << measured.failure;
        EXPECT_EQ(measured.broken(), !c.levels && c.unexplained.empty()) << measured.failure;
        if (measured) {
            ASSERT_EQ(measured->size(), c.hz.size());
            for (std::size_t t = 0; t < c.hz.size(); ++t)
                EXPECT_NEAR((*measured)[t], (*c.levels)[t], 1e-3) << c.hz[t] << " Hz";
            continue;
        }
        ASSERT_EQ(measured.unexplained.size(), c.unexplained.size()) << measured.failure;
        for (std::size_t t = 0; t < c.unexplained.size(); ++t) {
            EXPECT_NEAR(measured.unexplained[t].hz, c.unexplained[t].hz, 0.1);
            EXPECT_NEAR(measured.unexplained[t].amplitude, c.unexplained[t].amplitude, 1e-3);
            const auto named = QString::number(c.unexplained[t].hz, 'f', 1) + " Hz";
            EXPECT_NE(measured.failure.find(named.toStdString()), std::string::npos)
                << measured.failure;
        }
    }
    // What the plain median makes of the same missed cycles.
    EXPECT_LT(toneAmplitude(mix(cases[1].tones, {}), 440), 0.23);
}

TEST(SteadyToneAmplitudes, TakeAGainRampForNoOtherTone) {
    // The expected tones alone, one ramped from 0.5 to 0.25 over 100 ms as a
    // gain change is: a loose fit, still measured, though the ramp spreads
    // it beside its frequency.
    std::vector<float> ramped(48000);
    for (std::size_t i = 0; i < ramped.size(); ++i) {
        const double gain = 0.5 - 0.25 * std::clamp((double(i) - 24000) / 4800, 0.0, 1.0);
        ramped[i] = float(gain * std::sin(2.0 * std::numbers::pi * 440 * double(i) / 48000) +
                          0.25 * std::sin(2.0 * std::numbers::pi * 660 * double(i) / 48000));
    }
    const auto measured = steadyToneAmplitudes(ramped, {440, 660});
    ASSERT_TRUE(measured) << measured.failure;
    EXPECT_NEAR((*measured)[1], 0.25, 1e-3);
}

} // namespace
} // namespace velmora::testing
