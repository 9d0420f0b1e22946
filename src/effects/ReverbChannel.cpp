#include "effects/ReverbChannel.h"

#include "effects/FloatLanes.h"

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
// receives each output. The four combs run side by side in vector lanes with
// the same operations as one after another; the block is cut into spans in
// which no line wraps, so positions are checked once per span, not per sample.
template <typename Sink>
void ReverbChannel::run(const float* in, std::size_t stride, std::size_t frames, float feedback,
                        float damp, Sink sink) {
    if (combBufs_[0].empty()) { // never configured
        for (std::size_t i = 0; i < frames; ++i)
            sink(i, 0.0f);
        return;
    }
    std::array<float*, 4> comb;
    for (std::size_t c = 0; c < comb.size(); ++c)
        comb[c] = combBufs_[c].data();
    std::array<float*, 2> ap;
    for (std::size_t a = 0; a < ap.size(); ++a)
        ap[a] = apBufs_[a].data();
    FloatLanes store{combStore_[0], combStore_[1], combStore_[2], combStore_[3]};
    const FloatLanes keep = broadcast(1.0f - damp), mix = broadcast(damp),
                     fb = broadcast(feedback);

    for (std::size_t i = 0; i < frames;) {
        std::size_t span = frames - i;
        for (std::size_t c = 0; c < comb.size(); ++c)
            span = std::min(span, combBufs_[c].size() - combIdx_[c]);
        for (std::size_t a = 0; a < ap.size(); ++a)
            span = std::min(span, apBufs_[a].size() - apIdx_[a]);
        float* c0 = comb[0] + combIdx_[0];
        float* c1 = comb[1] + combIdx_[1];
        float* c2 = comb[2] + combIdx_[2];
        float* c3 = comb[3] + combIdx_[3];
        float* a0 = ap[0] + apIdx_[0];
        float* a1 = ap[1] + apIdx_[1];
        for (std::size_t j = 0; j < span; ++j, ++i) {
            const float x = in[i * stride];
            const FloatLanes y{c0[j], c1[j], c2[j], c3[j]};
            const FloatLanes s = finiteOrZero(keep * y + mix * store);
            store = s;
            // The input enters unscaled; the four outputs are averaged below.
            const FloatLanes w = broadcast(x) + fb * s;
            c0[j] = w[0], c1[j] = w[1], c2[j] = w[2], c3[j] = w[3];
            const float acc = (((0.0f + y[0]) + y[1]) + y[2]) + y[3];
            float v = acc * kCombAverage;
            float b = a0[j];
            a0[j] = v + b * kAllPassGain;
            v = b - v;
            b = a1[j];
            a1[j] = v + b * kAllPassGain;
            v = b - v;
            sink(i, v);
        }
        for (std::size_t c = 0; c < comb.size(); ++c)
            if ((combIdx_[c] += span) == combBufs_[c].size()) combIdx_[c] = 0;
        for (std::size_t a = 0; a < ap.size(); ++a)
            if ((apIdx_[a] += span) == apBufs_[a].size()) apIdx_[a] = 0;
    }
    for (std::size_t c = 0; c < comb.size(); ++c)
        combStore_[c] = store[c];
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
