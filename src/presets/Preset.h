#pragma once

#include "effects/FXParams.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace velmora {

// One source of a preset, named by what survives a relaunch (bundle
// identifier, device UID, channel range), never by its source key. Fields that
// do not belong to the kind are absent.
struct PresetSource {
    enum class Kind { app, device, deviceChannels };

    Kind kind = Kind::app;
    QString name;
    std::optional<QString> bundleID;   // app
    std::optional<QString> deviceUID;  // device, deviceChannels
    std::optional<std::int64_t> first; // deviceChannels, counted from 1
    std::optional<std::int64_t> count; // deviceChannels
    float gain = 1.0f;
    std::optional<FXParams> fx; // absent when neutral

    bool operator==(const PresetSource&) const = default;
};

// A named snapshot of a whole setup.
struct Preset {
    QUuid id = QUuid::createUuid();
    QString name;
    QList<PresetSource> sources;
    float headphoneVolume = 1.0f;
    float streamVolume = 1.0f;

    bool operator==(const Preset&) const = default;
};

} // namespace velmora
