#pragma once

#include <QString>

namespace velmora::Fonts {

// The interface's two faces, referred to by family name only.
inline const QString kText = QStringLiteral("Albert Sans");
inline const QString kDisplay = QStringLiteral("Bricolage Grotesque");

// Makes the faces embedded in the program known to Qt, once per process.
// Returns how many font files were added; with none, text falls back to the
// platform face.
int registerEmbedded();

} // namespace velmora::Fonts
