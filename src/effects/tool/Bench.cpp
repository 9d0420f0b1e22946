// velmora-fx bench: how many seconds of 48 kHz stereo one thread processes per
// CPU second, for each stage alone and for all of them together.
#include "Commands.h"
#include "effects/EffectsChain.h"
#include "effects/EveryEffect.h"
#include "effects/VectorUnit.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace velmora::fxtool {

namespace {

constexpr double rate = 48000.0;
constexpr std::size_t blockFrames = 128;
constexpr double signalSeconds = 10.0;
constexpr float kOverThresholdGain = 2.0f;

// A voiced, speech-like test signal: a gliding fundamental with falling
// harmonics, shaped into syllables at about 4 Hz over a quiet noise floor, with
// occasional breaths of noise. Its syllables peak well above −30 dBFS.
std::vector<float> speechLikeSignal() {
    const std::size_t frames = static_cast<std::size_t>(signalSeconds * rate);
    std::vector<float> samples(2 * frames);
    std::uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    const double twoPi = 6.283185307179586;
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        double f0 = 140.0 + 40.0 * std::sin(twoPi * 0.7 * t);
        phase += twoPi * f0 / rate;
        double voiced = 0.0;
        for (int h = 1; h <= 24; ++h)
            voiced += std::sin(h * phase) / h;
        double syllable = 0.25 + 0.75 * std::pow(std::fabs(std::sin(twoPi * 2.1 * t)), 0.6);
        double breath = std::fmod(t, 2.5) > 2.3 ? 1.0 : 0.0;
        double left =
            0.22 * syllable * voiced * (1.0 - breath) + 0.05 * breath * noise() + 0.002 * noise();
        samples[2 * i] = static_cast<float>(left);
        samples[2 * i + 1] = static_cast<float>(0.9 * left + 0.002 * noise());
    }
    return samples;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds of audio per CPU second for one chain over `seconds` of the signal.
double measure(const FXParams& params, const std::vector<float>& signal, double seconds) {
    EffectsChain chain(params);
    chain.setSampleRate(rate);
    const std::size_t blockSamples = 2 * blockFrames;
    const std::size_t blocks = static_cast<std::size_t>(seconds * rate) / blockFrames;
    std::vector<float> block(blockSamples);
    std::size_t position = 0;
    double start = cpuSeconds();
    for (std::size_t n = 0; n < blocks; ++n) {
        if (position + blockSamples > signal.size()) position = 0;
        std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(position), blockSamples,
                    block.begin());
        chain.process(block.data(), blockSamples);
        position += blockSamples;
    }
    double elapsed = cpuSeconds() - start;
    return static_cast<double>(blocks * blockFrames) / rate / elapsed;
}

struct Configuration {
    const char* name;
    FXParams params;
};

std::vector<Configuration> configurations() {
    auto with = [](auto change) {
        FXParams p;
        change(p);
        return p;
    };
    // Every record but the neutral one also runs the level measurement and the
    // automatic gain, which are part of every processed frame.
    return {
        {"neutral", FXParams{}},
        {"low cut 150 Hz", with([](FXParams& p) { p.lowcut = 2; })},
        {"plosive guard", with([](FXParams& p) { p.plosive = true; })},
        {"tilt 0.5", with([](FXParams& p) { p.tilt = 0.5f; })},
        {"noise reduction", with([](FXParams& p) { p.denoise = true; })},
        {"compression 3", with([](FXParams& p) { p.comp = 3; })},
        // Not neutral, yet no stage but the gain is active.
        {"automatic gain", with([](FXParams& p) { p.reverbChar = 1; })},
        {"manual gain +6 dB", with([](FXParams& p) { p.autoGain = false, p.manualDB = 6.0f; })},
        {"reverb Hall 50 %", with([](FXParams& p) { p.reverbChar = 2, p.reverbMix = 0.5f; })},
        {"all stages, automatic gain", everyEffect()},
        {"all stages, manual gain +6 dB",
         [] {
             FXParams p = everyEffect();
             p.autoGain = false;
             p.manualDB = 6.0f;
             return p;
         }()},
    };
}

} // namespace

int runBench(const std::vector<std::string>& args) {
    double seconds = 60.0;
    const char* usage = "usage: velmora-fx bench [--seconds S] [--unit baseline|avx2]";
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 == args.size()) return fail(usage);
        const std::string& value = args[i + 1];
        if (args[i] == "--seconds") {
            char* end = nullptr;
            seconds = std::strtod(value.c_str(), &end);
            if (*end != '\0' || !(seconds >= 1.0) || seconds > 36000.0)
                return fail("--seconds must be a number of seconds of audio from 1 to 36000");
        } else if (args[i] == "--unit") {
            if (value != "baseline" && value != "avx2")
                return fail("--unit must be baseline or avx2");
            if (!chooseVectorUnit(value == "avx2" ? VectorUnit::avx2 : VectorUnit::baseline))
                return fail("this processor has no " + value);
        } else {
            return fail(usage);
        }
    }
    const std::vector<float> signal = speechLikeSignal();
    for (const Configuration& c : configurations())
        std::printf("%s: %.0f x realtime\n", c.name, measure(c.params, signal, seconds));
    // The same speech 6 dB louder, so that the strongest compression
    // (threshold -30 dBFS) works on its syllables and breaths alike and its
    // gain is computed on nearly every frame.
    std::vector<float> loud = signal;
    for (float& x : loud)
        x *= kOverThresholdGain;
    std::printf("all stages, over threshold: %.0f x realtime\n",
                measure(everyEffect(), loud, seconds));
    return 0;
}

} // namespace velmora::fxtool
