#pragma once

#include "presets/Preset.h"

#include <QString>

namespace velmora {

class AudioEngine;
class AudioHardware;
class Workspace;

// The engine's preset operations: capturing its setup as a preset and
// rebuilding its setup from one, finding the stored sources among the running
// applications and present devices. Main thread only.
class EnginePresets {
public:
    EnginePresets(AudioEngine& engine, AudioHardware& hardware, Workspace& workspace);

    // A new preset (new id) holding the engine's sources, gains, non-neutral
    // effect settings and both volumes. Changes nothing.
    Preset snapshotPreset(const QString& name) const;

    // Replaces the engine's sources, gains, effect settings and volumes with the
    // preset's, restarting a running engine. Sources that cannot be found are
    // listed in lastError unless `quiet`. With `launchClosedApps`, applications
    // that are not running are launched and added at their preset position
    // once up; returns before that.
    void apply(const Preset& preset, bool launchClosedApps, bool quiet);

    AudioEngine& engine() const { return engine_; }

private:
    void launch(const PresetSource& source, qsizetype position, const QString& location);

    AudioEngine& engine_;
    AudioHardware& hardware_;
    Workspace& workspace_;
};

} // namespace velmora
