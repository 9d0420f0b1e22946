/*
 * Drives the pair of reverb channels and keeps the feedback, damping and wet level handed to them
 * with each block; prepare() has to run before process() adds any reverb.
 */
#include "effects/StereoReverb.h"

#include <algorithm>

namespace velmora {

namespace {

// The right channel's lines are this many samples longer, at 44.1 kHz.
constexpr int kRightOffset = 23;
constexpr float kFullMix = 1.0f;
constexpr float kWetAtFullMix = 0.6f;

} // namespace

StereoReverb::StereoReverb() {
    left_.reserve(kMaxPreparedSampleRate, 0);
    right_.reserve(kMaxPreparedSampleRate, kRightOffset);
}

void StereoReverb::prepare(double sampleRate) {
    left_.configure(sampleRate, 0);
    right_.configure(sampleRate, kRightOffset);
    preparedRate_ = sampleRate;
}

void StereoReverb::setCharacter(std::int64_t reverbChar) {
    const ReverbCharacter& character = reverbCharacters[reverbCharacterIndex(reverbChar)];
    feedback_ = character.feedback;
    damp_ = character.damp;
}

// Only the upper end is limited: 0.5 gives a wet gain of 0.3, and 1 or more gives 0.6.
void StereoReverb::setMix(float mix) {
    wet_ = std::min(mix, kFullMix) * kWetAtFullMix;
}

void StereoReverb::reset() {
    // Lines hold no samples before the first prepare().
    if (preparedRate_ == 0.0) return;
    left_.clear();
    right_.clear();
}

void StereoReverb::process(float* buffer, std::size_t frames) {
    ReverbChannel::addPair(left_, right_, buffer, frames, feedback_, damp_, wet_);
}

} // namespace velmora
