#pragma once

#include "platform/SystemAppearance.h"

#include <QColor>
#include <QDBusVariant>
#include <cstdint>
#include <optional>

namespace velmora {

// The desktop's colour scheme: the freedesktop appearance setting
// (org.freedesktop.appearance color-scheme, through the settings portal) when
// the portal answers, else the lightness of the application palette when a GUI
// application exists, else light.
// The panel's shade: KDE's window background colour on KDE, else a dark icon
// theme (its name ends in "-dark"), else the portal's scheme, else unknown.
class DesktopAppearance : public SystemAppearance {
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject* parent = nullptr);

    bool isDark() const override;
    std::optional<bool> panelIsDark() const override;

    // The decision itself, from what the desktop told: KDE's panel
    // background, the icon theme's name, the portal's scheme.
    static std::optional<bool> panelIsDark(const std::optional<QColor>& kdePanel,
                                           const QString& iconTheme,
                                           std::optional<std::uint32_t> colorScheme);
    // KDE's window background ([Colors:Window] BackgroundNormal, "r,g,b")
    // from a kdeglobals file; absent when the file does not hold one.
    static std::optional<QColor> kdePanelColor(const QString& kdeglobals);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    // The portal's answer: 1 prefers dark, 2 prefers light, 0 no preference.
    std::optional<std::uint32_t> colorScheme_;
};

} // namespace velmora
