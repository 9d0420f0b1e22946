#pragma once

#include <QIcon>
#include <QString>

namespace velmora {

// The icon a desktop entry names: the file at an absolute path; else the
// icon theme's icon of that name; else, as the icon theme lookup falls back,
// a picture of that name in a data folder's `pixmaps`. Many entries name
// their icon with its extension (".png", ".svg", ".xpm"); it is set aside.
// Null when none is found.
QIcon desktopIcon(const QString& nameOrPath);

} // namespace velmora
