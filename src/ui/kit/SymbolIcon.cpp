/*
 * Draws a named symbol from SVG data made for its name, colour and weight. A change to one of
 * these loads the data again, while a new size only changes the implicit size, because the vector
 * image is scaled as it is painted. The setters ignore an equal value, which spares needless loads
 * and signals.
 */
#include "ui/kit/SymbolIcon.h"

#include "ui/kit/SymbolImages.h"

#include <QPainter>

namespace velmora {

namespace {
// The icons fill about 20 of their 24 units, so a box 1.2 times the text
// size gives a symbol as tall as the text.
constexpr qreal kBoxPerPoint = 1.2;
} // namespace

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_ * kBoxPerPoint, size_ * kBoxPerPoint);
}

void SymbolIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    reload();
    emit nameChanged();
}

void SymbolIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    reload();
    emit colorChanged();
}

void SymbolIcon::setSize(qreal size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size_ * kBoxPerPoint, size_ * kBoxPerPoint);
    emit sizeChanged();
}

void SymbolIcon::setWeight(int weight) {
    if (weight == weight_) return;
    weight_ = weight;
    reload();
    emit weightChanged();
}

void SymbolIcon::reload() {
    renderer_.load(SymbolImages::svg(name_, color_, weight_));
    update();
}

void SymbolIcon::paint(QPainter* painter) {
    if (!renderer_.isValid()) return;
    // The symbol fills the largest centred square: in a 30 by 20 item it is 20 wide and starts at
    // x = 5.
    const qreal side = qMin(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    renderer_.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace velmora
