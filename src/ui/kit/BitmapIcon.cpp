/*
 * Keeps an image and draws it stretched over the whole item, whatever its proportions.
 */
#include "ui/kit/BitmapIcon.h"

#include <QPainter>

namespace velmora {

BitmapIcon::BitmapIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void BitmapIcon::setImage(const QImage& image) {
    image_ = image;
    // Only schedules the repaint; paint() runs later.
    update();
    emit imageChanged();
}

void BitmapIcon::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

} // namespace velmora
