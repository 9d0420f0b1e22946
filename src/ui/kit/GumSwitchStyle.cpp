/*
 * Paints an on/off switch and animates it. setChecked stores the new state at once and starts a
 * slide, whose steps go through setPosition and cause a repaint; paint takes both the thumb's
 * place and the colours from position_. The mouse never changes the state here: a release inside
 * the item only emits a request, and the thumb moves once the owner calls setChecked.
 */
#include "ui/kit/GumSwitchStyle.h"

#include "ui/kit/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace velmora {

namespace {

constexpr qreal kLineWidth = 2;

// Blends each channel linearly, alpha included: a channel going from 0.2 to 0.6 is 0.3 at t =
// 0.25.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t,
                            from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t,
                            from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// The platform's ease-in-out timing curve.
QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

GumSwitchStyle::GumSwitchStyle(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    slide_.setDuration(kDurationMs);
    slide_.setEasingCurve(easeInOut());
    connect(&slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPosition(value.toReal()); });
    // paint reads the theme's colours each time, so a repaint is enough to follow a change.
    connect(&Theme::instance(), &Theme::darkChanged, this, [this] { update(); });
}

void GumSwitchStyle::setChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    emit checkedChanged();
    const qreal target = checked ? 1 : 0;
    // While the component is still being created the thumb jumps to its end, so a switch declared
    // as checked does not slide when it first appears.
    if (!isComponentComplete()) {
        setPosition(target);
        return;
    }
    slide_.stop();
    {
        // Setting new ends re-evaluates the old slide; none of that is shown.
        const QSignalBlocker quiet(&slide_);
        // Unchecking at position 0.4 slides from 0.4 back to 0, still over the full duration.
        slide_.setStartValue(position_);
        slide_.setEndValue(target);
    }
    slide_.start();
}

void GumSwitchStyle::setPosition(qreal position) {
    if (position == position_) return;
    position_ = position;
    emit positionChanged();
    update();
}

QRectF GumSwitchStyle::thumbRect() const {
    const qreal d = thumbDiameter();
    // In a 44 by 26 item the thumb is 21 wide and its left edge travels 18, from 2.5 to 20.5.
    return QRectF(kInset + position_ * (width() - 2 * kInset - d), kInset, d, d);
}

void GumSwitchStyle::paint(QPainter* painter) {
    const Theme& theme = Theme::instance();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(theme.ink(), kLineWidth));

    // The outline stays inside the item, so nothing is clipped.
    const QRectF capsule =
        QRectF(0, 0, width(), height())
            .adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2);
    const qreal radius = capsule.height() / 2;
    painter->setBrush(mix(theme.shore(), Theme::ocean(), position_));
    painter->drawRoundedRect(capsule, radius, radius);

    painter->setBrush(mix(theme.paper(), Theme::sun(), position_));
    painter->drawEllipse(thumbRect());
}

void GumSwitchStyle::mousePressEvent(QMouseEvent* event) {
    // Accepting the press is what brings the matching release to this item.
    event->accept();
}

void GumSwitchStyle::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Dragging off the switch before letting go cancels the click.
    if (contains(event->position())) emit toggled(!checked_);
}

void GumSwitchStyle::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The diameter follows from the height alone, so a change of width does not signal it.
    if (newGeometry.height() != oldGeometry.height()) emit thumbDiameterChanged();
}

} // namespace velmora
