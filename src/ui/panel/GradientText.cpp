/*
 * Draws the text as a filled path, since the gradient has to run across the whole string. Each
 * setter ignores an equal value and otherwise emits `changed`, which both updates QML bindings and
 * schedules a repaint.
 */
#include "ui/panel/GradientText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

GradientText::GradientText(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GradientText::changed, this, [this] { update(); });
}

void GradientText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit changed();
}

void GradientText::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    emit changed();
}

void GradientText::setFrom(const QColor& color) {
    if (color == from_) return;
    from_ = color;
    emit changed();
}

void GradientText::setTo(const QColor& color) {
    if (color == to_) return;
    to_ = color;
    emit changed();
}

// Measured from the font on each call, so it needs no cache to keep in step with text or font.
qreal GradientText::implicitTextWidth() const {
    return QFontMetricsF(font_).horizontalAdvance(text_);
}

void GradientText::paint(QPainter* painter) {
    const QFontMetricsF metrics(font_);
    QPainterPath path;
    // Baseline placed as a Text item of the same font places it.
    path.addText(0, (height() - metrics.height()) / 2 + metrics.ascent(), font_, text_);
    // Spans the text's advance, not the item's width, so `to_` is reached where the text ends even
    // in a wider item.
    QLinearGradient gradient(0, 0, implicitTextWidth(), 0);
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, gradient);
}

} // namespace velmora
