#pragma once

#include "effects/Compressor.h"
#include "effects/FXParams.h"
#include "effects/GainStage.h"
#include "effects/LowCut.h"
#include "effects/NoiseReduction.h"
#include "effects/PlosiveGuard.h"
#include "effects/StereoReverb.h"
#include "effects/ToneTilt.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace velmora {

// Applies one source's effect settings to its interleaved stereo blocks on the
// capture's real-time thread. Other threads hand over settings, the sample rate
// and the global bypass flag; the audio thread takes them over at the start of
// its next block.
//
// process() takes the lock only when something was handed over since its last
// take-over, and never waits for it: when another thread holds it at that
// instant, the take-over moves to the next block. Reverb lines are reserved
// for rates up to StereoReverb::kMaxPreparedSampleRate at construction, so
// take-overs at such rates do not allocate; above it, switching the reverb on
// allocates once.
class EffectsChain {
public:
    explicit EffectsChain(const FXParams& params = FXParams{});
    EffectsChain(const EffectsChain&) = delete;
    EffectsChain& operator=(const EffectsChain&) = delete;

    // Hand-off, from any thread but the audio thread. Only the last value
    // handed over before a take-over counts.
    void setParams(const FXParams& params);
    // A rate that is not a positive finite number is ignored.
    void setSampleRate(double sampleRate);
    void setBypass(bool bypass);

    // Rewrites count interleaved floats (two per frame) in place; a trailing
    // odd float is left as it is. Audio thread only.
    void process(float* buffer, std::size_t count);

private:
    static constexpr double kDefaultSampleRate = 48000.0;

    void refreshIfNeeded();
    void reset();
    void processFrames(float* buffer, std::size_t frames);

    std::mutex lock_;
    FXParams pending_;
    double pendingSampleRate_ = kDefaultSampleRate;
    bool pendingBypass_ = false;
    // Set under the lock by every hand-over and cleared under it by the
    // take-over; the audio thread reads it first without the lock, so a block
    // with nothing new to take over costs one load.
    std::atomic<bool> dirty_{true};

    // Everything below belongs to the audio thread.
    FXParams params_;
    double sampleRate_ = kDefaultSampleRate;
    bool bypassed_ = false;
    bool lowCutOn_ = false;
    bool tiltOn_ = false;
    bool reverbOn_ = false;
    LowCut lowCut_;
    PlosiveGuard plosiveGuard_;
    ToneTilt tilt_;
    NoiseReduction noiseReduction_;
    Compressor compressor_;
    GainStage gain_;
    StereoReverb reverb_;
};

} // namespace velmora
