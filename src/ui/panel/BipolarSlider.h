#pragma once

#include "ui/panel/SliderInput.h"

#include <QtQml/qqmlregistration.h>

namespace velmora {

// The centre-detented slider of the tilt and the manual gain: a value in
// −range … +range that snaps to 0 within 4 % of the range of the centre. A
// reset gesture sets 0. It reports `edited` and its owner writes the value
// back. BipolarSlider.qml draws it from `thumbX` and `offCentre`.
class BipolarSlider : public velmora::SliderInput {
    Q_OBJECT
    QML_NAMED_ELEMENT(BipolarSliderInput)
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY geometryValuesChanged)
    Q_PROPERTY(qreal range READ range WRITE setRange NOTIFY geometryValuesChanged)
    Q_PROPERTY(qreal thumbX READ thumbX NOTIFY geometryValuesChanged)
    Q_PROPERTY(bool offCentre READ offCentre NOTIFY geometryValuesChanged)

public:
    explicit BipolarSlider(QQuickItem* parent = nullptr);

    // The value at a thumb fraction 0 … 1, with the centre detent.
    static float valueAt(qreal fraction, float range);
    static qreal thumbX(qreal width, qreal thumbSize, float value, float range);
    // Drawn highlighted beyond 1 % of the range.
    static bool offCentre(float value, float range);

    qreal value() const { return value_; }
    void setValue(qreal value);
    qreal range() const { return range_; }
    void setRange(qreal range);
    qreal thumbX() const { return thumbX(width(), thumbSize(), float(value_), float(range_)); }
    bool offCentre() const { return offCentre(float(value_), float(range_)); }

signals:
    void edited(qreal value);
    void geometryValuesChanged();

protected:
    void moveTo(qreal fraction) override { emit edited(valueAt(fraction, float(range_))); }
    void resetValue() override { emit edited(0); }

private:
    qreal value_ = 0;
    qreal range_ = 1;
};

} // namespace velmora
