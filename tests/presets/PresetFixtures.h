/*
 * Builds one populated preset in memory for the preset tests to encode, damage, store and compare.
 * Accented names and values such as 0.35f, which a float holds inexactly, make a lossy round trip
 * show up. No id is set here, so it is the one Preset itself supplies.
 */
#pragma once

#include "presets/Preset.h"

namespace velmora {

// A preset holding one source of each kind, with and without effect settings.
inline Preset sampleSetup(const QString& name = QStringLiteral("Live")) {
    Preset preset;
    preset.name = name;
    preset.headphoneVolume = 0.8f;
    preset.streamVolume = 0.35f;

    PresetSource app;
    app.kind = PresetSource::Kind::app;
    app.name = QStringLiteral("Lecteur «Ô»");
    app.bundleID = QStringLiteral("org.example.Player.desktop");
    app.gain = 0.5f;
    FXParams fx;
    fx.lowcut = 1;
    fx.tilt = 0.25f;
    fx.comp = 2;
    fx.denoise = true;
    app.fx = fx;

    PresetSource mic;
    mic.kind = PresetSource::Kind::device;
    mic.name = QStringLiteral("Micro USB");
    mic.deviceUID = QStringLiteral("alsa_input.usb-mic");
    mic.gain = 1.0f;

    PresetSource guitar;
    guitar.kind = PresetSource::Kind::deviceChannels;
    guitar.name = QStringLiteral("Entrée 3-4 – Interface");
    guitar.deviceUID = QStringLiteral("alsa_input.usb-interface");
    guitar.first = 3;
    guitar.count = 2;
    guitar.gain = 1.7f;
    FXParams reverb;
    reverb.reverbChar = 2;
    reverb.reverbMix = 0.3f;
    reverb.autoGain = false;
    reverb.manualDB = -3.5f;
    guitar.fx = reverb;

    // Tests reach these by index: they dereference the fx of 0 and 2 unchecked and expect 1 to
    // have none.
    preset.sources = {app, mic, guitar};
    return preset;
}

} // namespace velmora
