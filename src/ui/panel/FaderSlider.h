#pragma once

#include "ui/panel/SliderInput.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

// The horizontal slider of the faders and of the reverb mix: a position 0 … 1
// that follows the pointer while dragged. It never changes `position` itself:
// it reports `moved` and `resetRequested`, and its owner writes the value
// back. FaderSlider.qml draws it from `fillWidth` and `thumbX`.
class FaderSlider : public velmora::SliderInput {
    Q_OBJECT
    QML_NAMED_ELEMENT(FaderSliderInput)
    Q_PROPERTY(qreal position READ position WRITE setPosition NOTIFY geometryValuesChanged)
    Q_PROPERTY(qreal fillWidth READ fillWidth NOTIFY geometryValuesChanged)
    Q_PROPERTY(qreal thumbX READ thumbX NOTIFY geometryValuesChanged)

public:
    explicit FaderSlider(QQuickItem* parent = nullptr);

    static qreal fillWidth(qreal width, qreal thumbSize, qreal position);
    static qreal thumbX(qreal width, qreal thumbSize, qreal position);

    qreal position() const { return position_; }
    void setPosition(qreal position);
    qreal fillWidth() const { return fillWidth(width(), thumbSize(), position_); }
    qreal thumbX() const { return thumbX(width(), thumbSize(), position_); }

signals:
    void moved(qreal position);
    void resetRequested();
    void geometryValuesChanged();

protected:
    void moveTo(qreal fraction) override { emit moved(fraction); }
    void resetValue() override { emit resetRequested(); }

private:
    qreal position_ = 0;
};

} // namespace velmora
