#include "effects/ReverbChannel.h"

#include "effects/Finite.h"

#include <algorithm>

namespace velmora {

namespace {

// Line lengths in samples at kTuningRate, before the stereo offset.
constexpr double kTuningRate = 44100.0;
constexpr std::array<int, 4> kCombTuning{1116, 1188, 1277, 1356};
constexpr std::array<int, 2> kAllPassTuning{556, 441};
constexpr std::size_t kShortestLine = 8;

// The four comb outputs are averaged; the all-passes' coefficient is fixed.
constexpr float kCombAverage = 0.25f;
constexpr float kAllPassGain = 0.5f;

std::size_t lineLength(double sampleRate, int tuning, int offset) {
    double scale = sampleRate / kTuningRate;
    double length = scale * (tuning + offset);
    return length >= kShortestLine ? static_cast<std::size_t>(length) : kShortestLine;
}

// A position in a delay line, held in registers while a block runs.
struct Tap {
    float* line;
    std::size_t length;
    std::size_t n;

    void advance() { n = n + 1 == length ? 0 : n + 1; }
};

} // namespace

void ReverbChannel::reserve(double maxSampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs_.size(); ++i)
        combBufs_[i].reserve(lineLength(maxSampleRate, kCombTuning[i], offset));
    for (std::size_t i = 0; i < apBufs_.size(); ++i)
        apBufs_[i].reserve(lineLength(maxSampleRate, kAllPassTuning[i], offset));
}

void ReverbChannel::configure(double sampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs_.size(); ++i)
        combBufs_[i].assign(lineLength(sampleRate, kCombTuning[i], offset), 0.0f);
    for (std::size_t i = 0; i < apBufs_.size(); ++i)
        apBufs_[i].assign(lineLength(sampleRate, kAllPassTuning[i], offset), 0.0f);
    combIdx_.fill(0);
    combStore_.fill(0.0f);
    apIdx_.fill(0);
}

void ReverbChannel::clear() {
    for (auto& line : combBufs_)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& line : apBufs_)
        std::fill(line.begin(), line.end(), 0.0f);
    combStore_.fill(0.0f);
}

// The network over `frames` inputs taken every `stride` floats; sink(i, wet)
// receives each output. The state lives in locals for the block.
template <typename Sink>
void ReverbChannel::run(const float* in, std::size_t stride, std::size_t frames, float feedback,
                        float damp, Sink sink) {
    if (combBufs_[0].empty()) { // never configured
        for (std::size_t i = 0; i < frames; ++i)
            sink(i, 0.0f);
        return;
    }
    std::array<Tap, 4> comb;
    for (std::size_t c = 0; c < comb.size(); ++c)
        comb[c] = {combBufs_[c].data(), combBufs_[c].size(), combIdx_[c]};
    std::array<float, 4> store = combStore_;
    std::array<Tap, 2> ap;
    for (std::size_t a = 0; a < ap.size(); ++a)
        ap[a] = {apBufs_[a].data(), apBufs_[a].size(), apIdx_[a]};

    for (std::size_t i = 0; i < frames; ++i) {
        const float x = in[i * stride];
        float acc = 0.0f;
#pragma GCC unroll 4
        for (std::size_t c = 0; c < comb.size(); ++c) {
            float y = comb[c].line[comb[c].n];
            float s = finiteOrZero((1.0f - damp) * y + damp * store[c]);
            store[c] = s;
            // The input enters unscaled; the four outputs are averaged below.
            comb[c].line[comb[c].n] = x + feedback * s;
            comb[c].advance();
            acc += y;
        }
        float v = acc * kCombAverage;
#pragma GCC unroll 2
        for (std::size_t a = 0; a < ap.size(); ++a) {
            float b = ap[a].line[ap[a].n];
            ap[a].line[ap[a].n] = v + b * kAllPassGain;
            ap[a].advance();
            v = b - v;
        }
        sink(i, v);
    }

    for (std::size_t c = 0; c < comb.size(); ++c)
        combIdx_[c] = comb[c].n;
    combStore_ = store;
    for (std::size_t a = 0; a < ap.size(); ++a)
        apIdx_[a] = ap[a].n;
}

float ReverbChannel::process(float x, float feedback, float damp) {
    float wet = 0.0f;
    run(&x, 1, 1, feedback, damp, [&wet](std::size_t, float out) { wet = out; });
    return wet;
}

void ReverbChannel::addTo(float* samples, std::size_t frames, float feedback, float damp,
                          float gain) {
    run(samples, 2, frames, feedback, damp,
        [samples, gain](std::size_t i, float wet) { samples[2 * i] += wet * gain; });
}

} // namespace velmora
