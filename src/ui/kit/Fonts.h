#pragma once

#include <QString>

namespace velmora::Fonts {

// The interface's faces, referred to by family name only.
inline const QString kText = QStringLiteral("Albert Sans");
inline const QString kDisplay = QStringLiteral("Bricolage Grotesque");
// Monospaced, with a plain zero: "0 dB" must not read as "θ dB".
inline const QString kMono = QStringLiteral("Chivo Mono");

// Makes the faces embedded in the program known to Qt, once per process.
// Returns how many font files were added; with none, text falls back to the
// platform face.
int registerEmbedded();

} // namespace velmora::Fonts
