#pragma once

#include "effects/FXParams.h"
#include "sources/AudioSource.h"

#include <QPointer>

namespace velmora {

class AudioEngine;

// Two-way bindings of one source's fader, effects and direct mute. They hold
// the engine weakly: once it is gone, reading gives the default and writing
// does nothing.
class GainBinding {
public:
    GainBinding(AudioEngine* engine, AudioSource source);
    float value() const;
    void setValue(float gain) const;

private:
    QPointer<AudioEngine> engine_;
    AudioSource source_;
};

class FXBinding {
public:
    FXBinding(AudioEngine* engine, AudioSource source);
    FXParams value() const;
    void setValue(const FXParams& fx) const;

private:
    QPointer<AudioEngine> engine_;
    AudioSource source_;
};

class MuteDirectBinding {
public:
    MuteDirectBinding(AudioEngine* engine, AudioSource source);
    bool value() const;
    void setValue(bool muted) const;

private:
    QPointer<AudioEngine> engine_;
    AudioSource source_;
};

} // namespace velmora
