#pragma once

#include "effects/FXParams.h"
#include "effects/ReverbChannel.h"

#include <cstddef>
#include <cstdint>

namespace velmora {

// The reverb send of the chain: one channel per side, the right one with
// longer lines, its wet output added on top of the dry signal.
class StereoReverb {
public:
    // Lines are reserved for rates up to this one at construction, so that
    // prepare() at such a rate does not allocate.
    static constexpr double kMaxPreparedSampleRate = 192000.0;

    StereoReverb();

    // (Re)creates the lines for the rate; any tail is lost.
    void prepare(double sampleRate);
    // Whether the lines are made for this rate.
    bool isPreparedFor(double sampleRate) const { return preparedRate_ == sampleRate; }
    // A row of the reverb character table.
    void setCharacter(std::int64_t reverbChar);
    // The amount, 0 … 1; more acts as 1.
    void setMix(float mix);
    // Silences the tail.
    void reset();
    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);

private:
    ReverbChannel left_, right_;
    double preparedRate_ = 0.0; // 0 until the first prepare
    float feedback_ = reverbCharacters[0].feedback;
    float damp_ = reverbCharacters[0].damp;
    float wet_ = 0.0f;
};

} // namespace velmora
