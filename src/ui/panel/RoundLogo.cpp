/*
 * Paints the logo from the item's current bounds, so the disc and its bars scale with the item's
 * size.
 */
#include "ui/panel/RoundLogo.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmora {

RoundLogo::RoundLogo(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RoundLogo::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline is 1.5 wide and centred on the ellipse's edge, so it reaches 0.75 outwards; the
    // inset of 1 keeps it from being cut off at the bounds.
    const QRectF disc = boundingRect().adjusted(1, 1, -1, -1);
    QLinearGradient fill(disc.topLeft(), disc.bottomRight());
    fill.setColorAt(0, QColor(14, 127, 140));
    fill.setColorAt(1, QColor(21, 160, 172));
    painter->setPen(QPen(QColor(0x14, 0x33, 0x3F), 1.5));
    painter->setBrush(fill);
    painter->drawEllipse(disc);
    // Three level bars, tallest in the middle.
    const qreal unit = disc.width() / 8;
    const qreal heights[] = {2.2, 4.0, 2.8};
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xFF, 0xC9, 0x4D));
    for (int i = 0; i < 3; ++i) {
        const qreal h = heights[i] * unit;
        // Bars are 1 unit wide and start 1.6 units apart. For i = 1 the left edge is −0.8 + 0.3 =
        // −0.5 units from the centre, which centres the middle bar and leaves gaps of 0.6 units.
        painter->drawRoundedRect(QRectF(disc.center().x() + (i - 1.5) * 1.6 * unit + 0.3 * unit,
                                        disc.center().y() - h / 2, unit, h),
                                 unit / 2, unit / 2);
    }
}

} // namespace velmora
