#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The round logo of the panel's header: a disc in the accent colours with
// three level bars.
class RoundLogo : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RoundLogo(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

} // namespace velmora
