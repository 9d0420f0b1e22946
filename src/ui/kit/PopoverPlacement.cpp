/*
 * Works out where a popover window goes and which part of it is visible, from the arguments alone
 * and with no stored state. placePopover picks the side and height from the room around the
 * control, then a horizontal position within the screen margins, and last the arrow's offset,
 * which depends on that position. popoverMask turns the finished placement into a region.
 */
#include "ui/kit/PopoverPlacement.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace velmora {

PopoverPlacement placePopover(const QRectF& control, const QSizeF& content, const QRectF& available,
                              PopoverPlacement::Alignment alignment) {
    using P = PopoverPlacement;
    P placement;

    const qreal wanted = std::min(std::ceil(content.height()), P::kMaximumHeight);
    const qreal roomBelow =
        std::floor(available.bottom() - P::kScreenMargin - control.bottom() - P::kGap - P::kArrowSize);
    const qreal roomAbove =
        std::floor(control.top() - P::kGap - P::kArrowSize - available.top() - P::kScreenMargin);
    // Going above takes both too little room below and more room above. Wanting 300 with 200 below
    // and 250 above gives 250 above; with only 150 above it stays below at 200.
    placement.above = wanted > roomBelow && roomAbove > roomBelow;
    placement.bodyHeight =
        std::max(0.0, std::min(wanted, placement.above ? roomAbove : roomBelow));
    const int height = int(placement.bodyHeight + P::kArrowSize);
    // Rounding goes away from the control on either side, so the gap is never less than kGap.
    const int top = placement.above ? int(std::floor(control.top() - P::kGap)) - height
                                    : int(std::ceil(control.bottom() + P::kGap));

    const qreal left = available.left() + P::kScreenMargin;
    const qreal right = available.right() - P::kScreenMargin;
    const int width = int(std::min(std::ceil(content.width()), std::max(0.0, right - left)));
    const qreal wantedX = alignment == P::Alignment::leading ? control.left()
                                                             : control.center().x() - width / 2.0;
    // std::clamp needs a lower bound no greater than the upper one; the inner max keeps that true
    // when the margins leave no width.
    const int x = int(std::round(std::clamp(wantedX, left, std::max(left, right - width))));

    placement.frame = QRect(x, top, width, height);
    // Near a screen edge the arrow stops short of the control's centre: with the centre at 10 and
    // x at 6, the offset 4 is raised to 16.
    placement.arrowX = std::clamp(control.center().x() - x, P::kArrowInset,
                                  std::max(P::kArrowInset, width - P::kArrowInset));
    return placement;
}

QRegion popoverMask(const PopoverPlacement& placement) {
    using P = PopoverPlacement;
    const qreal width = placement.frame.width();
    const qreal bodyTop = placement.above ? 0 : P::kArrowSize;
    QPainterPath body;
    body.addRoundedRect(QRectF(0, bodyTop, width, placement.bodyHeight), P::kCornerRadius,
                        P::kCornerRadius);
    // The arrow, a pixel wider than drawn so that its smoothed edge stays.
    const qreal edge = placement.above ? placement.bodyHeight : P::kArrowSize;
    const qreal tip = placement.above ? edge + P::kArrowSize : 0;
    const qreal half = P::kArrowSize * 1.2 + 1;
    const QPolygonF arrow{{placement.arrowX - half, edge},
                          {placement.arrowX, tip},
                          {placement.arrowX + half, edge}};
    return QRegion(body.toFillPolygon().toPolygon()) | QRegion(arrow.toPolygon());
}

} // namespace velmora
