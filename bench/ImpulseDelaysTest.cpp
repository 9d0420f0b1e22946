/*
 * Builds synthetic recordings with known delays and checks that impulseDelays returns exactly
 * those. Each case describes its sources, which are mixed into a microphone channel that a fault
 * then damages before the samples are interleaved. The expected lists hold a delay only for
 * impulses whose copy and mark both survive unambiguously.
 */
#include "ImpulseDelays.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using velmora::bench::impulseDelays;
using velmora::testing::Signal;

namespace {

// Long enough that the search window after the latest impulse, at 18000, still fits; impulseDelays
// skips an impulse whose window runs past the end.
constexpr std::size_t kFrames = 24000;

struct Source {
    long delay = 0;
    float gain = 1.0f; // of its copy on the microphone
    // At least 2, since adjacent impulses would hide each other's rise, and different per source
    // where copies come close together.
    std::size_t mark = 4;
    std::vector<std::size_t> impulses;
};

using Channels = std::vector<std::vector<float>>;

// Each source's channel (a low hum and its impulses with their marks) and the
// microphone: every source delayed and scaled, then `fault` applied.
Signal recording(const std::vector<Source>& sources, const std::function<void(Channels&)>& fault) {
    Channels channels(sources.size() + 1, std::vector<float>(kFrames, 0.0f));
    // Last, because impulseDelays takes the last channel as the microphone.
    std::vector<float>& mic = channels.back();
    for (std::size_t c = 0; c < sources.size(); ++c) {
        const Source& s = sources[c];
        std::vector<float>& x = channels[c];
        for (std::size_t i = 0; i < kFrames; ++i)
            x[i] = 0.15f * std::sin(6.2831853f * (120.0f + 40.0f * float(c)) * float(i) / 48000.0f);
        for (std::size_t n = 0; n < s.impulses.size(); ++n) {
            x[s.impulses[n]] += 0.5f + 0.1f * float(n);
            x[s.impulses[n] + s.mark] += 0.5f + 0.1f * float(n);
        }
        // Starting at the delay keeps the unsigned index from wrapping below zero.
        for (std::size_t i = std::size_t(s.delay); i < kFrames; ++i)
            mic[i] += s.gain * x[i - std::size_t(s.delay)];
    }
    // Applied after mixing, so damage to the microphone leaves the applications' channels intact.
    fault(channels);
    Signal s;
    s.channels = int(channels.size());
    for (std::size_t i = 0; i < kFrames; ++i)
        for (const std::vector<float>& x : channels)
            s.samples.push_back(x[i]);
    return s;
}

void silence(std::vector<float>& x, std::size_t from, std::size_t to) {
    std::fill(x.begin() + long(from), x.begin() + long(to), 0.0f);
}

struct Case {
    const char* name;
    std::vector<Source> sources;
    std::function<void(Channels&)> fault;
    // One list per source, empty when none of its impulses counts.
    std::vector<std::vector<long>> delays;
};

TEST(ImpulseDelays, FindsEveryCopyAndNothingElse) {
    const auto none = [](Channels&) {};
    // The flattened impulse keeps about 0.15 of 0.5, a ratio of 0.3 against its mark's 1, still
    // within the allowed factor of 4.
    const std::vector<Case> cases = {
        {"each source its own delay and gain",
         {{128, 1.0f, 4, {2000, 14000}}, {256, 0.4f, 7, {6000, 18000}}},
         none,
         {{128, 128}, {256, 256}}},
        {"two sources' impulses close together, the later one's copy first",
         {{128, 1.0f, 4, {2000}}, {0, 1.0f, 7, {2040}}},
         none,
         {{128}, {0}}},
        {"a copy lost in a dropout",
         {{128, 1.0f, 4, {2000, 14000}}},
         [](Channels& c) { silence(c.back(), 14064, 14192); },
         {{128}}},
        {"the microphone silent until it is linked",
         {{128, 1.0f, 4, {500, 14000}}},
         [](Channels& c) { silence(c.back(), 0, 1500); },
         {{128}}},
        {"only the mark of a copy lost",
         {{128, 1.0f, 4, {2000, 14000}}},
         [](Channels& c) { silence(c.back(), 2130, 2256); },
         {{128}}},
        {"an impulse flattened by the limiter, its mark not",
         {{128, 1.0f, 4, {2000}}},
         [](Channels& c) { c.back()[2128] -= 0.35f; },
         {{128}}},
        {"a block played twice",
         {{128, 1.0f, 4, {2000}}},
         [](Channels& c) {
             // The copy at 2128 and its mark at 2132 reappear at 2256 and 2260, equally like the
             // original, so neither stands out and no delay is reported.
             std::vector<float>& mic = c.back();
             std::copy(mic.begin() + 2048, mic.begin() + 2176, mic.begin() + 2176);
         },
         {{}}},
        {"a copy too faint to tell from the sound", {{128, 0.05f, 4, {2000}}}, none, {{}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(impulseDelays(recording(c.sources, c.fault)), c.delays) << c.name;
}

TEST(ImpulseDelays, ARecordingWithoutSourcesHasNoDelays) {
    Signal mono;
    mono.channels = 1;
    mono.samples.assign(kFrames, 0.0f);
    EXPECT_TRUE(impulseDelays(mono).empty());
}

} // namespace
