#pragma once

#include <QRect>
#include <QRegion>
#include <QRectF>
#include <QSizeF>

namespace velmora {

// Where a popover window goes for its control, all in global coordinates:
// below the control with its arrow pointing at the control's centre, above
// it only when the screen has no room below, never off the screen, and at
// most kMaximumHeight high (the content scrolls past that).
struct PopoverPlacement {
    static constexpr qreal kArrowSize = 7;
    static constexpr qreal kGap = 2;
    static constexpr qreal kScreenMargin = 6;
    static constexpr qreal kMaximumHeight = 380;
    // The arrow stays this far from the window's sides, clear of the corners.
    static constexpr qreal kArrowInset = 16;
    static constexpr qreal kCornerRadius = 10;

    enum class Alignment { centred, leading };

    // The window, arrow included.
    QRect frame;
    // The arrow's tip, from the window's left edge.
    qreal arrowX = 0;
    // The arrow is at the bottom, pointing down at the control.
    bool above = false;
    // The height left for the content, beside the arrow.
    qreal bodyHeight = 0;
};

// `content` is the size the content asks for; `available` is the screen's
// available area. A leading popover starts at the control's left edge, a
// centred one is centred on it, before either is kept on the screen.
PopoverPlacement placePopover(const QRectF& control, const QSizeF& content, const QRectF& available,
                              PopoverPlacement::Alignment alignment);

// The window's visible shape, in its own coordinates: the body with its
// rounded corners and the arrow. The rest of the window shows what is under
// it, whether or not anything blends the window's transparent pixels.
QRegion popoverMask(const PopoverPlacement& placement);

} // namespace velmora
