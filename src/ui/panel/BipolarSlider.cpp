/*
 * Maps a thumb fraction to a value around zero and back to a thumb offset. Changes of value,
 * range, width or thumb size share one signal, since the drawn geometry depends on all four.
 */
#include "ui/panel/BipolarSlider.h"

#include <cmath>

namespace velmora {

BipolarSlider::BipolarSlider(QQuickItem* parent) : SliderInput(parent) {
    setThumbSize(14);
    connect(this, &QQuickItem::widthChanged, this, &BipolarSlider::geometryValuesChanged);
    connect(this, &SliderInput::thumbSizeChanged, this, &BipolarSlider::geometryValuesChanged);
}

float BipolarSlider::valueAt(qreal fraction, float range) {
    // With a range of 12, fraction 0.75 gives 6, while 0.51 gives 0.24, which is under the
    // detent's 0.48 and becomes 0.
    const float value = range * (2.0f * float(fraction) - 1.0f);
    return std::fabs(value) < range * 0.04f ? 0.0f : value;
}

qreal BipolarSlider::thumbX(qreal width, qreal thumbSize, float value, float range) {
    // The thumb's left edge travels over the width less the thumb: 114 wide with a thumb of 14
    // puts value 0 at 50.
    return (value + range) / (2 * range) * (width - thumbSize);
}

bool BipolarSlider::offCentre(float value, float range) {
    return std::fabs(value) > range * 0.01f;
}

void BipolarSlider::setValue(qreal value) {
    if (value == value_) return;
    value_ = value;
    emit geometryValuesChanged();
}

void BipolarSlider::setRange(qreal range) {
    if (range == range_) return;
    range_ = range;
    emit geometryValuesChanged();
}

} // namespace velmora
