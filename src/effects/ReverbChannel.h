#pragma once

#include <array>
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
    float process(float x, float feedback, float damp);

    // The same over one channel of interleaved stereo frames: each sample gets
    // its wet output times `gain` added to it.
    void addTo(float* samples, std::size_t frames, float feedback, float damp, float gain);

private:
    template <typename Sink>
    void run(const float* in, std::size_t stride, std::size_t frames, float feedback, float damp,
             Sink sink);
};

} // namespace velmora
