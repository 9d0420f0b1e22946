#pragma once

#include "platform/SystemAppearance.h"

#include <QDBusVariant>
#include <cstdint>
#include <optional>

namespace velmora {

// The desktop's colour scheme: the freedesktop appearance setting
// (org.freedesktop.appearance color-scheme, through the settings portal) when
// the portal answers, else the lightness of the application palette when a GUI
// application exists, else light.
class DesktopAppearance : public SystemAppearance {
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject* parent = nullptr);

    bool isDark() const override;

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
