/*
 * Switches a gain between silence and its earlier value, which survives in the user defaults under
 * a key built for the source or the volume.
 */
#include "ui/panel/MuteToggle.h"

#include "engine/GainRange.h"
#include "platform/UserDefaults.h"
#include "sources/AudioSource.h"

namespace velmora {

float toggleMute(float value, UserDefaults& defaults, const QString& premuteKey) {
    if (isMuted(value)) {
        // A stored value at or below the limit would leave the control muted after unmuting, so it
        // gives way to 1.0, as does one that isFaderGain rejects.
        const double stored = defaults.number(premuteKey).value_or(0.0);
        return stored > kMutedLimit && isFaderGain(stored) ? float(stored) : 1.0f;
    }
    defaults.setNumber(premuteKey, double(value));
    return 0.0f;
}

QString sourcePremuteKey(const AudioSource& source) {
    return QStringLiteral("sourceGain.premute.") + source.id();
}

QString volumePremuteKey(const QString& storageKey) {
    return storageKey + QStringLiteral(".premute");
}

} // namespace velmora
