#include "effects/EffectsChain.h"

#include "effects/Finite.h"
#include "effects/TimeConstant.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int rightReverbOffset = 23;

float dbToLinear(double dB) {
    return static_cast<float>(std::pow(10.0, dB / 20.0));
}

void filterStereo(Biquad& left, Biquad& right, float* buffer, std::size_t frames) {
    Biquad l = left, r = right; // locals: no aliasing with the buffer
    for (std::size_t i = 0; i < frames; ++i) {
        buffer[2 * i] = l.process(buffer[2 * i]);
        buffer[2 * i + 1] = r.process(buffer[2 * i + 1]);
    }
    left = l;
    right = r;
}

// Two sections in series on each channel, in one pass.
void filterStereo(Biquad& firstL, Biquad& firstR, Biquad& secondL, Biquad& secondR, float* buffer,
                  std::size_t frames) {
    Biquad l1 = firstL, r1 = firstR, l2 = secondL, r2 = secondR;
    for (std::size_t i = 0; i < frames; ++i) {
        buffer[2 * i] = l2.process(l1.process(buffer[2 * i]));
        buffer[2 * i + 1] = r2.process(r1.process(buffer[2 * i + 1]));
    }
    firstL = l1;
    firstR = r1;
    secondL = l2;
    secondR = r2;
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

// The stages run one after the other over the whole block rather than frame by
// frame. Each stage only depends on its own state and on what the stages before
// it made of the same frame, so the output is the same to the bit, while each
// stage's state stays in registers for its loop.
void EffectsChain::processFrames(float* buffer, std::size_t frames) {
    const std::size_t count = 2 * frames;
    // A non-finite input is taken as silence: it would otherwise latch the
    // detectors' envelopes into NaN until the next reset.
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = finiteOrZero(buffer[i]);

    if (hpOn) filterStereo(hpL, hpR, buffer, frames);
    if (params.plosive) plosiveGuard.processBlock(buffer, frames);
    if (tiltOn) filterStereo(lsL, lsR, hsL, hsR, buffer, frames);
    if (params.denoise) noiseReduction.processBlock(buffer, frames);
    if (compSlope > 0.0f) compress(buffer, frames);
    applyGain(buffer, frames);
    if (revOn) {
        revL.addTo(buffer, frames, revFeedback, revDamp, revWet);
        revR.addTo(buffer + 1, frames, revFeedback, revDamp, revWet);
    }
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = finiteOrZero(buffer[i]);
}

void EffectsChain::compress(float* buffer, std::size_t frames) {
    float env = compEnv;
    const float att = compAtt, rel = compRel, thresh = compThresh, slope = compSlope,
                makeup = compMakeup;
    for (std::size_t i = 0; i < frames; ++i) {
        float& L = buffer[2 * i];
        float& R = buffer[2 * i + 1];
        float peak = std::max(std::fabs(L), std::fabs(R));
        env += (peak - env) * (env < peak ? att : rel);
        float g = makeup;
        // Each decibel of envelope over the threshold is reduced by `slope` dB.
        if (env > thresh)
            g *= std::pow(10.0f, -(slope * (20.0f * std::log10(env / thresh))) / 20.0f);
        L *= g;
        R *= g;
    }
    compEnv = env;
}

// Level measurement (after the compressor) and the gain stage.
void EffectsChain::applyGain(float* buffer, std::size_t frames) {
    float ms = rmsSq, gain = currentGain;
    const float coef = rmsCoef, slew = gainSlew;
    // Constant within a block, so computed once (the same float operation).
    const float manualTarget = std::pow(10.0f, params.manualDB / 20.0f);
    const bool automatic = params.autoGain;
    for (std::size_t i = 0; i < frames; ++i) {
        float& L = buffer[2 * i];
        float& R = buffer[2 * i + 1];
        ms += coef * ((L * L + R * R) * 0.5f - ms);
        if (automatic) {
            float rms = std::sqrt(ms > 0.0f ? ms : 0.0f);
            // Frozen in silence (below about −49 dBFS).
            if (rms > 0.0035f) gain += (std::clamp(0.1259f / rms, 0.25f, 8.0f) - gain) * slew;
        } else {
            gain += (manualTarget - gain) * 0.0005f;
        }
        L *= gain;
        R *= gain;
    }
    rmsSq = ms;
    currentGain = gain;
}

} // namespace velmora
