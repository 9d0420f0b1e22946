#pragma once

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Makes QImage a named QML value type (`image`), so that views can declare
// typed image properties and the QML tools can check them.
struct ImageValueType {
    Q_GADGET
    QML_FOREIGN(QImage)
    QML_VALUE_TYPE(image)
};

} // namespace velmora
