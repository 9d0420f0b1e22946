#pragma once

#include "presets/Preset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace velmora {

// The stored form of the preset list: UTF-8 JSON text of an array of preset
// objects. Absent optional fields are left out, never written as null.
// Absent when a number is not finite: JSON has no form for it.
std::optional<QByteArray> encodePresets(const QList<Preset>& presets);

// Absent when the text is not such an array: an unknown kind, a missing
// required key or a value of the wrong type anywhere makes the whole list
// unreadable.
std::optional<QList<Preset>> decodePresets(const QByteArray& data);

// The canonical UUID text: 36 characters, upper-case, with hyphens.
QString uuidText(const QUuid& id);
// Reads the canonical form in either case; absent for anything else.
std::optional<QUuid> parseUuid(const QString& text);

} // namespace velmora
