#pragma once

#include <QString>

namespace velmora {

class AudioSource;
class UserDefaults;

// The mute of a source's gain or an output volume, remembering the value it
// had: muting stores it under `premuteKey` and gives 0; unmuting gives the
// stored value back, or 1.0 when none above silence was stored. Returns the
// new value for the caller to write through its binding.
float toggleMute(float value, UserDefaults& defaults, const QString& premuteKey);

// A value at or below this counts as muted everywhere in the interface.
inline constexpr float kMutedLimit = 0.001f;
inline bool isMuted(float value) {
    return value <= kMutedLimit;
}

// "sourceGain.premute." + the source's key.
QString sourcePremuteKey(const AudioSource& source);
// `storageKey` + ".premute", as for "headphoneVolume.premute".
QString volumePremuteKey(const QString& storageKey);

} // namespace velmora
