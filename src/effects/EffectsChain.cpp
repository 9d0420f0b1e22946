#include "effects/EffectsChain.h"

#include "effects/Finite.h"

#include <cmath>

namespace velmora {

EffectsChain::EffectsChain(const FXParams& params) : pending_(params) {}

void EffectsChain::setParams(const FXParams& params) {
    std::lock_guard guard(lock_);
    pending_ = params;
    dirty_.store(true, std::memory_order_relaxed);
}

void EffectsChain::setSampleRate(double sampleRate) {
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0)) return;
    std::lock_guard guard(lock_);
    pendingSampleRate_ = sampleRate;
    dirty_.store(true, std::memory_order_relaxed);
}

void EffectsChain::setBypass(bool bypass) {
    std::lock_guard guard(lock_);
    pendingBypass_ = bypass;
    dirty_.store(true, std::memory_order_relaxed);
}

void EffectsChain::process(float* buffer, std::size_t count) {
    refreshIfNeeded();
    if (bypassed_ || params_.isNeutral() || count < 2) return;
    processFrames(buffer, count / 2);
}

void EffectsChain::refreshIfNeeded() {
    // The lock orders the settings themselves, so the flag needs no stronger
    // order. The audio thread never waits: a busy lock defers the take-over a
    // block.
    if (!dirty_.load(std::memory_order_relaxed)) return;
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || !dirty_.load(std::memory_order_relaxed)) return;
    const FXParams p = pending_;
    const double fs = pendingSampleRate_;
    const bool b = pendingBypass_;
    dirty_.store(false, std::memory_order_relaxed);
    guard.unlock();

    const bool wasBypassed = bypassed_;
    bypassed_ = b;
    const double oldRate = sampleRate_;
    sampleRate_ = fs;

    // A stage that is off keeps its filters as they were; it is designed
    // again, at the rate then in effect, when it comes back on.
    lowCutOn_ = p.lowcut >= 1;
    if (lowCutOn_) lowCut_.setCorner(lowcutOptions[lowcutIndex(p.lowcut)].corner, fs);
    if (p.plosive) plosiveGuard_.prepare(fs);
    tiltOn_ = std::fabs(p.tilt) > kTiltFlatLimit;
    if (tiltOn_) tilt_.setTilt(p.tilt, fs);
    if (p.denoise) noiseReduction_.prepare(fs);
    compressor_.prepare(fs);
    compressor_.setStrength(p.comp);
    gain_.prepare(fs);
    gain_.setAutomatic(p.autoGain);
    gain_.setManualDB(p.manualDB);
    reverbOn_ = p.reverbMix > kReverbMixOnLimit;
    if (reverbOn_) {
        reverb_.setCharacter(p.reverbChar);
        reverb_.setMix(p.reverbMix);
        // The lines are made when the reverb comes on at a rate they were not
        // made for, whether the rate changed while it was on or off.
        if (!reverb_.isPreparedFor(fs)) reverb_.prepare(fs);
    }

    // A source must not resume with a stale gain or envelope.
    if (fs != oldRate || (wasBypassed && !b) || (params_.isNeutral() && !p.isNeutral())) reset();

    params_ = p;
}

void EffectsChain::reset() {
    lowCut_.reset();
    tilt_.reset();
    plosiveGuard_.reset();
    noiseReduction_.reset();
    compressor_.reset();
    gain_.reset();
    reverb_.reset();
}

// The stages run one after the other over the whole block rather than frame by
// frame. Each stage only depends on its own state and on what the stages before
// it made of the same frame, so the output is the same to the bit, while each
// stage's state stays in registers for its loop. The low cut runs inside the
// plosive guard's filter and the tilt inside the noise reduction's, a few
// frames ahead, where both of a pair are on.
void EffectsChain::processFrames(float* buffer, std::size_t frames) {
    const std::size_t count = 2 * frames;
    // A non-finite input is taken as silence: it would otherwise latch the
    // detectors' envelopes into NaN until the next reset.
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = finiteOrZero(buffer[i]);

    if (lowCutOn_ && params_.plosive) {
        plosiveGuard_.process(buffer, frames, lowCut_);
    } else {
        if (lowCutOn_) lowCut_.process(buffer, frames);
        if (params_.plosive) plosiveGuard_.process(buffer, frames);
    }
    if (tiltOn_ && params_.denoise) {
        noiseReduction_.process(buffer, frames, tilt_);
    } else {
        if (tiltOn_) tilt_.process(buffer, frames);
        if (params_.denoise) noiseReduction_.process(buffer, frames);
    }
    if (compressor_.isOn()) compressor_.process(buffer, frames);
    gain_.process(buffer, frames);
    if (reverbOn_) reverb_.process(buffer, frames);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = finiteOrZero(buffer[i]);
}

} // namespace velmora
