#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora {

// One channel of the reverb: four damped feedback combs in parallel, then two
// all-passes in series. The right channel is configured with longer lines than
// the left, which decorrelates the two.
struct ReverbChannel {
    std::array<std::vector<float>, 4> combBufs;
    std::array<std::size_t, 4> combIdx{};
    std::array<float, 4> combStore{};
    std::array<std::vector<float>, 2> apBufs;
    std::array<std::size_t, 2> apIdx{};

    // Gives the lines room for any rate up to maxSampleRate, so that a later
    // configure at such a rate does not allocate (it may run on the audio thread).
    void reserve(double maxSampleRate, int offset);

    // (Re)creates every line for the rate, zero-filled, with indices and
    // damping state at 0.
    void configure(double sampleRate, int offset);

    // Silences the lines and the damping state; the positions carry on.
    void clear();

    // Advances the network by one sample; returns the wet output only.
    float process(float x, float feedback, float damp) {
        if (combBufs[0].empty()) return 0.0f;
        float acc = 0.0f;
        for (std::size_t i = 0; i < combBufs.size(); ++i) {
            float* line = combBufs[i].data();
            std::size_t n = combIdx[i];
            float y = line[n];
            float s = (1.0f - damp) * y + damp * combStore[i];
            if (!std::isfinite(s)) s = 0.0f;
            combStore[i] = s;
            line[n] = x + feedback * s;
            combIdx[i] = advance(n, combBufs[i].size());
            acc += y;
        }
        float u = acc * 0.25f;
        float v = allPass(0, u);
        return allPass(1, v);
    }

private:
    static std::size_t advance(std::size_t n, std::size_t length) {
        return n + 1 == length ? 0 : n + 1;
    }

    float allPass(std::size_t i, float in) {
        float* line = apBufs[i].data();
        std::size_t n = apIdx[i];
        float b = line[n];
        line[n] = in + b * 0.5f;
        apIdx[i] = advance(n, apBufs[i].size());
        return b - in;
    }
};

} // namespace velmora
