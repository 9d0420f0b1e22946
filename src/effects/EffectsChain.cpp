#include "effects/EffectsChain.h"

#include "effects/TimeConstant.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int rightReverbOffset = 23;

float dbToLinear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

float finiteOrZero(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace

EffectsChain::EffectsChain(const FXParams& params) : pending(params) {
    revL.reserve(maxPreparedSampleRate, 0);
    revR.reserve(maxPreparedSampleRate, rightReverbOffset);
}

void EffectsChain::setParams(const FXParams& params) {
    std::lock_guard guard(lock);
    pending = params;
    dirty = true;
}

void EffectsChain::setSampleRate(double sampleRate) {
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0)) return;
    std::lock_guard guard(lock);
    pendingSampleRate = sampleRate;
    dirty = true;
}

void EffectsChain::setBypass(bool bypass) {
    std::lock_guard guard(lock);
    pendingBypass = bypass;
    dirty = true;
}

void EffectsChain::process(float* buffer, std::size_t count) {
    refreshIfNeeded();
    if (bypassNow || params.isNeutral() || count < 2) return;
    processFrames(buffer, count / 2);
}

void EffectsChain::refreshIfNeeded() {
    // The audio thread never waits: a busy lock defers the take-over a block.
    std::unique_lock guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || !dirty) return;
    const FXParams p = pending;
    const double fs = pendingSampleRate;
    const bool b = pendingBypass;
    dirty = false;
    guard.unlock();

    const bool wasBypassed = bypassNow;
    bypassNow = b;
    const double oldRate = sampleRate;
    sampleRate = fs;

    hpOn = p.lowcut >= 1;
    if (hpOn) {
        Biquad design = Biquad::highPass(lowcutOptions[lowcutIndex(p.lowcut)].corner, fs);
        hpL.setCoefficients(design);
        hpR.setCoefficients(design);
    }

    tiltOn = std::fabs(p.tilt) > tiltFlatLimit;
    if (tiltOn) {
        double g = static_cast<double>(p.tilt) * 4.5;
        Biquad low = Biquad::lowShelf(250.0, -g, fs);
        Biquad high = Biquad::highShelf(3500.0, g, fs);
        lsL.setCoefficients(low);
        lsR.setCoefficients(low);
        hsL.setCoefficients(high);
        hsR.setCoefficients(high);
    }

    if (p.comp < 1) {
        compSlope = 0.0f;
        compMakeup = 1.0f;
    } else {
        const CompressionOption& row = compressionOptions[compressionIndex(p.comp)];
        compThresh = dbToLinear(row.thresholdDB);
        compSlope = static_cast<float>(1.0 - 1.0 / row.ratio);
        compMakeup = dbToLinear(row.makeupDB);
    }

    compAtt = timeConstant(fs, 0.005);
    compRel = timeConstant(fs, 0.15);
    rmsCoef = timeConstant(fs, 0.4);
    gainSlew = timeConstant(fs, 1.5);

    if (p.plosive) plosiveGuard.configure(fs);
    if (p.denoise) noiseReduction.configure(fs);

    revOn = p.reverbMix > reverbMixOnLimit;
    if (revOn) {
        const ReverbCharacter& character = reverbCharacters[reverbCharacterIndex(p.reverbChar)];
        revFeedback = character.feedback;
        revDamp = character.damp;
        revWet = std::min(p.reverbMix, 1.0f) * 0.6f;
        if (!revConfigured || fs != oldRate) {
            revL.configure(fs, 0);
            revR.configure(fs, rightReverbOffset);
            revConfigured = true;
        }
    }

    // A source must not resume with a stale gain or envelope.
    if (fs != oldRate || (wasBypassed && !b) || (params.isNeutral() && !p.isNeutral())) reset();

    params = p;
}

void EffectsChain::reset() {
    for (Biquad* section : {&hpL, &hpR, &lsL, &lsR, &hsL, &hsR})
        section->clearState();
    plosiveGuard.reset();
    noiseReduction.reset();
    compEnv = 0.0f;
    rmsSq = 0.0f;
    currentGain = 1.0f;
    if (revConfigured) {
        revL.clear();
        revR.clear();
    }
}

void EffectsChain::processFrames(float* buffer, std::size_t frames) {
    // Constant within a block, so computed once (the same float operation).
    const float manualTarget = std::pow(10.0f, params.manualDB / 20.0f);

    for (std::size_t i = 0; i < frames; ++i) {
        // A non-finite input is taken as silence: it would otherwise latch the
        // detectors' envelopes into NaN until the next reset.
        float L = finiteOrZero(buffer[2 * i]);
        float R = finiteOrZero(buffer[2 * i + 1]);

        if (hpOn) {
            L = hpL.process(L);
            R = hpR.process(R);
        }
        if (params.plosive) plosiveGuard.process(L, R);
        if (tiltOn) {
            L = hsL.process(lsL.process(L));
            R = hsR.process(lsR.process(R));
        }
        if (params.denoise) noiseReduction.process(L, R);

        if (compSlope > 0.0f) {
            float peak = std::max(std::fabs(L), std::fabs(R));
            compEnv += (peak - compEnv) * (compEnv < peak ? compAtt : compRel);
            float g = compMakeup;
            // Each decibel of envelope over the threshold is reduced by compSlope dB.
            if (compEnv > compThresh)
                g *= std::pow(10.0f,
                              -(compSlope * (20.0f * std::log10(compEnv / compThresh))) / 20.0f);
            L *= g;
            R *= g;
        }

        rmsSq += rmsCoef * ((L * L + R * R) * 0.5f - rmsSq);

        if (params.autoGain) {
            float ms = rmsSq > 0.0f ? rmsSq : 0.0f;
            float rms = std::sqrt(ms);
            // Frozen in silence (below about −49 dBFS).
            if (rms > 0.0035f) {
                float target = std::clamp(0.1259f / rms, 0.25f, 8.0f);
                currentGain += (target - currentGain) * gainSlew;
            }
        } else {
            currentGain += (manualTarget - currentGain) * 0.0005f;
        }
        L *= currentGain;
        R *= currentGain;

        if (revOn) {
            L += revL.process(L, revFeedback, revDamp) * revWet;
            R += revR.process(R, revFeedback, revDamp) * revWet;
        }

        buffer[2 * i] = finiteOrZero(L);
        buffer[2 * i + 1] = finiteOrZero(R);
    }
}

} // namespace velmora
