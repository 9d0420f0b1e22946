#pragma once

#include "effects/Biquad.h"
#include "effects/FXParams.h"
#include "effects/NoiseReduction.h"
#include "effects/PlosiveGuard.h"
#include "effects/ReverbChannel.h"

#include <cstddef>
#include <mutex>

namespace velmora {

// Applies one source's effect settings to its interleaved stereo blocks on the
// capture's real-time thread. Other threads hand over settings, the sample rate
// and the global bypass flag; the audio thread takes them over at the start of
// its next block.
//
// process() never waits for the lock: when another thread holds it at that
// instant, the take-over moves to the next block. Reverb lines are reserved
// for rates up to maxPreparedSampleRate at construction, so take-overs at such
// rates do not allocate; above it, switching the reverb on allocates once.
class EffectsChain {
public:
    static constexpr double maxPreparedSampleRate = 192000.0;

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
    void refreshIfNeeded();
    void reset();
    void processFrames(float* buffer, std::size_t frames);
    void compress(float* buffer, std::size_t frames);
    void applyGain(float* buffer, std::size_t frames);

    std::mutex lock;
    FXParams pending;
    double pendingSampleRate = 48000.0;
    bool dirty = true;

    // Everything below belongs to the audio thread.
    FXParams params;
    double sampleRate = 48000.0;
    Biquad hpL, hpR;
    Biquad lsL, lsR;
    Biquad hsL, hsR;
    bool hpOn = false;
    bool tiltOn = false;
    float compEnv = 0.0f;
    float compAtt = 0.0f;
    float compRel = 0.0f;
    float compThresh = 0.0f;
    float compSlope = 0.0f; // 1 − 1/ratio; 0 while the compressor is off
    float compMakeup = 1.0f;
    float rmsSq = 0.0f;
    float rmsCoef = 0.0f;
    float currentGain = 1.0f;
    float gainSlew = 0.0f;
    ReverbChannel revL, revR;
    bool revConfigured = false;
    bool revOn = false;
    float revFeedback = 0.75f;
    float revDamp = 0.45f;
    float revWet = 0.0f;
    PlosiveGuard plosiveGuard;
    NoiseReduction noiseReduction;

    bool pendingBypass = false; // guarded by lock
    bool bypassNow = false;
};

} // namespace velmora
