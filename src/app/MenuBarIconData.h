#pragma once

#include <QByteArray>

namespace velmora::MenuBarIconData {

// The tray's static artwork: a PNG of 60 × 32 pixels whose alpha is the
// shape (it is drawn as a template, in the desktop's text colour). Decoded
// from the program's base64 text on first use, once per process.
const QByteArray& png();

} // namespace velmora::MenuBarIconData
