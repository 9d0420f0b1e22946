/*
 * Resolves an icon name or path in steps, from absolute file to theme to pixmaps folder, and
 * returns the first hit.
 */
#include "ui/panel/DesktopIcon.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

QIcon desktopIcon(const QString& nameOrPath) {
    if (nameOrPath.isEmpty()) return {};
    const QFileInfo info(nameOrPath);
    // A missing absolute file ends the search; the theme is not tried.
    if (info.isAbsolute()) return info.exists() ? QIcon(nameOrPath) : QIcon();
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("svg"),
                                        QStringLiteral("xpm")};
    const QString suffix = info.suffix().toLower();
    // Only the listed extensions are cut, as a name may contain dots of its own: "org.app.Tool"
    // stays whole. The extra 1 removes the dot.
    const QString name =
        extensions.contains(suffix) ? nameOrPath.chopped(suffix.size() + 1) : nameOrPath;
    if (QIcon icon = QIcon::fromTheme(name); !icon.isNull()) return icon;
    // Qt looks there only for some desktops (not GNOME's).
    for (const QString& extension : extensions) {
        const QString file = QStandardPaths::locate(
            QStandardPaths::GenericDataLocation,
            QStringLiteral("pixmaps/") + name + QLatin1Char('.') + extension);
        if (!file.isEmpty()) return QIcon(file);
    }
    return {};
}

} // namespace velmora
