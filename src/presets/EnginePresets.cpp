/*
 * Translates between the engine's live sources, identified by pid or device id, and presets, which
 * keep bundle identifiers and device UIDs. snapshotPreset only reads the engine. apply first looks
 * up the stored sources, then hands the engine the found ones with their gains, effects and the
 * volumes, and restarts or stops it if it was running. Applications to launch come last, through
 * launch, whose callback adds the application to whatever the engine holds by then.
 */
#include "presets/EnginePresets.h"

#include "engine/AudioEngine.h"
#include "platform/AudioHardware.h"
#include "platform/LaunchThenJoin.h"
#include "sources/SourceManager.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

namespace velmora {
namespace {

// A stored source that was found, kept with its settings until the engine has its new source list.
struct Resolved {
    AudioSource source;
    float gain;
    FXParams fx;
};

} // namespace

EnginePresets::EnginePresets(AudioEngine& engine, AudioHardware& hardware, Workspace& workspace)
    : engine_(engine), hardware_(hardware), workspace_(workspace) {}

Preset EnginePresets::snapshotPreset(const QString& name) const {
    Preset preset;
    preset.name = name;
    preset.headphoneVolume = engine_.headphoneVolume();
    preset.streamVolume = engine_.streamVolume();
    for (const AudioSource& source : engine_.sources()) {
        PresetSource stored;
        stored.name = source.name();
        switch (source.kind()) {
        case AudioSource::Kind::App:
            stored.kind = PresetSource::Kind::app;
            stored.bundleID = source.bundleID();
            break;
        case AudioSource::Kind::Device:
            stored.kind = PresetSource::Kind::device;
            stored.deviceUID = SourceManager::deviceUID(hardware_, source.deviceID());
            break;
        case AudioSource::Kind::DeviceChannels:
            stored.kind = PresetSource::Kind::deviceChannels;
            stored.deviceUID = SourceManager::deviceUID(hardware_, source.deviceID());
            stored.first = source.first();
            stored.count = source.count();
            break;
        }
        stored.gain = engine_.gains().value(source.id(), 1.0f);
        const auto fx = engine_.fxParams().constFind(source.id());
        // Neutral settings stay absent in the preset; for an absent value apply passes a default
        // FXParams.
        if (fx != engine_.fxParams().cend() && !fx->isNeutral()) stored.fx = *fx;
        preset.sources.append(stored);
    }
    return preset;
}

void EnginePresets::apply(const Preset& preset, bool launchClosedApps, bool quiet) {
    QList<Resolved> resolved;
    struct Launch {
        PresetSource source;
        // Index in the preset, not in resolved, which is shorter when earlier sources were not
        // found.
        qsizetype position;
        QString location;
    };
    QList<Launch> launches;
    QStringList missing;

    for (qsizetype i = 0; i < preset.sources.size(); ++i) {
        const PresetSource& stored = preset.sources[i];
        const FXParams fx = stored.fx.value_or(FXParams{});
        if (stored.kind == PresetSource::Kind::app) {
            // Decoding does not tie fields to the kind, so an app entry can lack its bundle
            // identifier; it then counts as missing, by name.
            if (!stored.bundleID) {
                missing << stored.name;
                continue;
            }
            const auto running =
                SourceManager::findApplication(hardware_, workspace_, *stored.bundleID);
            if (running) {
                resolved.append(
                    {AudioSource::app(running->pid, stored.name, *stored.bundleID),
                     stored.gain, fx});
            } else if (launchClosedApps) {
                // With launchClosedApps false, a closed application is left out without being
                // counted as missing.
                if (const auto location = workspace_.applicationLocation(*stored.bundleID))
                    launches.append({stored, i, *location});
                else
                    missing << stored.name;
            }
            continue;
        }
        const std::optional<AudioObjectID> device =
            stored.deviceUID ? SourceManager::findDeviceByUID(hardware_, *stored.deviceUID)
                             : std::nullopt;
        if (!device) {
            missing << stored.name;
        } else if (stored.kind == PresetSource::Kind::device) {
            resolved.append({AudioSource::device(*device, stored.name), stored.gain, fx});
        } else if (!stored.first || !stored.count) {
            missing << stored.name;
        } else {
            resolved.append(
                {AudioSource::deviceChannels(*device, *stored.first, *stored.count, stored.name),
                 stored.gain, fx});
        }
    }

    QList<AudioSource> sources;
    for (const Resolved& r : resolved)
        sources.append(r.source);
    engine_.setSources(sources);
    for (const Resolved& r : resolved) {
        engine_.setGain(r.gain, r.source);
        engine_.setFX(r.fx, r.source);
    }
    engine_.setHeadphoneVolume(preset.headphoneVolume);
    engine_.setStreamVolume(preset.streamVolume);
    const std::optional<QString> missingText =
        missing.isEmpty()
            ? std::nullopt
            : std::optional(QStringLiteral("Introuvable : ") + missing.join(QStringLiteral(", ")));
    // With nothing missing this clears an earlier error text; quiet leaves that text alone here.
    if (!quiet) engine_.setLastError(missingText);
    if (engine_.isRunning() && sources.isEmpty()) {
        // Nothing of the preset is here: keeping the old captures would play
        // sources the panel no longer shows.
        engine_.stop();
    } else if (engine_.isRunning()) {
        engine_.start();
        // The restart clears the error text; the missing sources stay reported,
        // ahead of whatever the restart itself reports.
        if (!quiet && missingText) {
            const std::optional<QString> restartError = engine_.lastError();
            engine_.setLastError(restartError ? *missingText + u'\n' + *restartError
                                              : *missingText);
        }
    }

    // Launching waits until the new setup is in place, because the join inserts into the engine's
    // current source list, which setSources above replaces as a whole.
    for (const Launch& l : launches)
        launch(l.source, l.position, l.location);
}

// The engine is held weakly: a launch that completes after it is gone does
// nothing.
void EnginePresets::launch(const PresetSource& source, qsizetype position,
                           const QString& location) {
    QPointer<AudioEngine> engine(&engine_);
    // source and position are captured by value: the launches list they come from is gone once
    // apply returns, and the launch may complete after that.
    auto join = [engine, source, position](std::optional<std::int32_t> pid) {
        if (!engine) return;
        if (!pid) {
            engine->setLastError(QStringLiteral("Impossible de lancer ") + source.name);
            return;
        }
        const AudioSource app =
            AudioSource::app(*pid, source.name, source.bundleID.value_or(QString()));
        // The application may have become a source while it was starting; its present gain and
        // effects are then kept.
        if (engine->sources().contains(app)) return;
        QList<AudioSource> sources = engine->sources();
        // In a preset of A, B, C with only B closed, B goes in at index 1, between A and C. The
        // list may have shrunk since, so the index is capped: position 2 with one source left
        // becomes 1, the end.
        sources.insert(std::min(position, sources.size()), app);
        engine->setSources(sources);
        engine->setGain(source.gain, app);
        engine->setFX(source.fx.value_or(FXParams{}), app);
        if (engine->isRunning()) engine->start();
    };
    launchThenJoin(workspace_, location, &engine_, join);
}

} // namespace velmora
