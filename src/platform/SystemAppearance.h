#pragma once

#include <QObject>

namespace velmora {

// Whether the desktop is in dark mode, and when that may have changed.
class SystemAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isDark() const = 0;

signals:
    void changed();
};

} // namespace velmora
