/*
 * Forwards reads and writes to the engine under the source's key. The bindings store no value
 * themselves, so several bindings of one source agree.
 */
#include "engine/SourceBindings.h"

#include "engine/AudioEngine.h"

namespace velmora {

GainBinding::GainBinding(AudioEngine* engine, AudioSource source)
    : engine_(engine), source_(std::move(source)) {}

float GainBinding::value() const {
    // Unity gain stands in both for a source without a stored gain and for an engine that is gone.
    return engine_ ? engine_->gains().value(source_.id(), 1.0f) : 1.0f;
}

void GainBinding::setValue(float gain) const {
    if (engine_) engine_->setGain(gain, source_);
}

FXBinding::FXBinding(AudioEngine* engine, AudioSource source)
    : engine_(engine), source_(std::move(source)) {}

FXParams FXBinding::value() const {
    return engine_ ? engine_->fx(source_) : FXParams{};
}

void FXBinding::setValue(const FXParams& fx) const {
    if (engine_) engine_->setFX(fx, source_);
}

MuteDirectBinding::MuteDirectBinding(AudioEngine* engine, AudioSource source)
    : engine_(engine), source_(std::move(source)) {}

bool MuteDirectBinding::value() const {
    // A source without an entry reads as not muted, the same as without an engine.
    return engine_ && engine_->muteDirect().value(source_.id(), false);
}

void MuteDirectBinding::setValue(bool muted) const {
    if (engine_) engine_->setDirectMuted(muted, source_);
}

} // namespace velmora
