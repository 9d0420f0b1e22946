/*
 * Converts a 0 … 1 position to pixels and announces new geometry whenever position, width or thumb
 * size changes.
 */
#include "ui/panel/FaderSlider.h"

#include <algorithm>

namespace velmora {

FaderSlider::FaderSlider(QQuickItem* parent) : SliderInput(parent) {
    connect(this, &QQuickItem::widthChanged, this, &FaderSlider::geometryValuesChanged);
    connect(this, &SliderInput::thumbSizeChanged, this, &FaderSlider::geometryValuesChanged);
}

// The fill ends at the thumb's centre: width 100, thumb 20, position 0.5 give 10 + 40 = 50.
qreal FaderSlider::fillWidth(qreal width, qreal thumbSize, qreal position) {
    return std::max<qreal>(0, thumbSize / 2 + (width - thumbSize) * position);
}

qreal FaderSlider::thumbX(qreal width, qreal thumbSize, qreal position) {
    return (width - thumbSize) * position;
}

void FaderSlider::setPosition(qreal position) {
    if (position == position_) return;
    position_ = position;
    emit geometryValuesChanged();
}

} // namespace velmora
