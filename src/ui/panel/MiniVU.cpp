/*
 * Turns a linear level into a bar width on a decibel scale and keeps the last level for QML
 * bindings.
 */
#include "ui/panel/MiniVU.h"

#include <cmath>

namespace velmora {

MiniVU::MiniVU(QQuickItem* parent) : QQuickItem(parent) {
    setImplicitSize(kWidth, kHeight);
}

qreal MiniVU::filledWidth(float level) {
    // The negated test also sends NaN to 0, and it keeps zero and negative levels away from the
    // logarithm.
    if (!(level > 0.001f)) return 0;
    // A level of 0.1 is −20 dB, so the fraction is (−20 + 60) / 60 = 2/3 and the bar is 36 wide.
    const double fraction = (20.0 * std::log10(double(level)) + 60.0) / 60.0;
    if (fraction >= 1) return kWidth;
    if (fraction < 0) return 0;
    return kWidth * fraction;
}

void MiniVU::setLevel(qreal level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
}

} // namespace velmora
