#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace velmora {

// One channel of the reverb: four damped feedback combs in parallel, then two
// all-passes in series. The right channel is configured with longer lines than
// the left, which decorrelates the two. What a damping state or an all-pass
// line would take that is not finite becomes 0: an all-pass feeds itself, so
// one overflowing sample would otherwise stay in it for good.
class ReverbChannel {
public:
    // Gives the lines room for any rate up to maxSampleRate, so that a later
    // configure at such a rate does not allocate (it may run on the audio thread).
    void reserve(double maxSampleRate, int offset);

    // (Re)creates every line for the rate, zero-filled, with positions and
    // damping state at 0.
    void configure(double sampleRate, int offset);

    // Silences the lines and the damping state; the positions carry on.
    void clear();

    // Advances the network by one sample; returns the wet output only.
    float process(float x, float feedback, float damp);

    // Both channels of interleaved stereo frames side by side: each sample
    // gets its own channel's wet output times `gain` added to it. The same
    // bits as process() on each channel.
    static void addPair(ReverbChannel& left, ReverbChannel& right, float* frames, std::size_t count,
                        float feedback, float damp, float gain);

    // Lengths of the lines in samples (0 before the first configure), and
    // where each line is read and written next.
    std::size_t combLength(std::size_t comb) const { return combBufs_[comb].size(); }
    std::size_t allPassLength(std::size_t allPass) const { return apBufs_[allPass].size(); }
    const std::array<std::size_t, 4>& combPositions() const { return combIdx_; }
    const std::array<std::size_t, 2>& allPassPositions() const { return apIdx_; }

private:
    struct PairKernel;

    std::array<std::vector<float>, 4> combBufs_;
    std::array<std::size_t, 4> combIdx_{};
    std::array<float, 4> combStore_{}; // each comb's damping state: its last filtered value
    std::array<std::vector<float>, 2> apBufs_;
    std::array<std::size_t, 2> apIdx_{};
};

} // namespace velmora
