/*
 * Turns mouse events into value changes for the sliders derived from it. A press passes through
 * the click counter, then the gesture picks a move, a reset or nothing, and the subclass carries
 * it out in moveTo or resetValue. Release and loss of the grab both end the gesture.
 */
#include "ui/panel/SliderInput.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace velmora {

SliderInput::SliderInput(QQuickItem* parent)
    : QQuickItem(parent), clicks_(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                                  QGuiApplication::styleHints()->mouseDoubleClickDistance()) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void SliderInput::setThumbSize(qreal size) {
    if (size == thumbSize_) return;
    thumbSize_ = size;
    emit thumbSizeChanged();
}

qreal SliderInput::fractionAt(qreal x, qreal width, qreal thumbSize) {
    // The thumb's centre travels from half a thumb to the width less half a thumb. With width 116
    // and thumb 16, x = 58 gives 50 / 100 = 0.5.
    const qreal fraction = (x - thumbSize / 2) / (width - thumbSize);
    // 0 / 0 gives NaN, which the clamp below would not bring into range.
    if (std::isnan(fraction)) return 0;
    return std::clamp<qreal>(fraction, 0, 1);
}

void SliderInput::change(QMouseEvent* event, int clickCount) {
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    switch (gesture_.change(clickCount, alt)) {
    case SliderGesture::Step::move:
        moveTo(fractionAt(event->position().x(), width(), thumbSize_));
        break;
    case SliderGesture::Step::reset:
        resetValue();
        break;
    case SliderGesture::Step::ignore:
        break;
    }
}

void SliderInput::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this item the mouse grabber, so the moves and the release of the
    // drag arrive here.
    event->accept();
    // The click distance is measured in scene coordinates, so it does not depend on where the item
    // itself has moved between presses.
    change(event, clicks_.press(event->timestamp(), event->scenePosition()));
}

void SliderInput::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // A count of 1 means movement alone cannot cause a double-click reset, but pressing Alt during
    // the drag still resets.
    change(event, 1);
}

void SliderInput::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    gesture_.end();
}

// The desktop's own double-click event, in case it saw a double click where
// the counter did not; a reset already done in this drag makes it a no-op.
void SliderInput::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    change(event, 2);
}

void SliderInput::mouseUngrabEvent() {
    // When the grab is taken away no release follows; without this, a drag that had reset would
    // leave the next one ignored.
    gesture_.end();
}

} // namespace velmora
