#pragma once

#include "effects/FXParams.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <optional>

namespace velmora {

// The stored form of effect settings: one JSON object with all nine keys.
QJsonObject toJson(const FXParams& params);

// Missing or null keys give the default, unknown keys are ignored; a key of
// the wrong JSON type (or a fractional number for an integer field) fails the
// whole record. On failure `error`, when given, says which key and why.
std::optional<FXParams> fxParamsFromJson(const QJsonValue& value, QString* error = nullptr);

// A map from source key to settings, as one JSON object. Decoding fails as a
// whole when any one entry fails.
QJsonObject toJson(const QMap<QString, FXParams>& map);
std::optional<QMap<QString, FXParams>> fxParamsMapFromJson(const QJsonValue& value,
                                                           QString* error = nullptr);

} // namespace velmora
