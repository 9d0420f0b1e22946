#pragma once

#include <QObject>
#include <optional>

namespace velmora {

// Whether the desktop is in dark mode, whether its panel (where the tray
// sits) is dark when the desktop tells, and when either may have changed.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isDark() const = 0;
    // Absent when the desktop does not say.
    virtual std::optional<bool> panelIsDark() const = 0;

signals:
    void changed();
};

} // namespace velmora
