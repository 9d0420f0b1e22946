/*
 * Runs placePopover over a table of layouts and compares the frame, arrow position, side and body
 * height it returns. The rows all go through one loop, and two of its checks hold whatever a row
 * expects: the frame stays inside the available area, and its height is the body plus the arrow. A
 * new placement rule is covered by adding a row.
 */
#include "ui/kit/PopoverPlacement.h"

#include <gtest/gtest.h>

using velmora::placePopover;
using velmora::PopoverPlacement;
using Alignment = PopoverPlacement::Alignment;

namespace {

TEST(PopoverPlacementTest, BelowUnlessOnlyAboveHasRoomCappedAndKeptOnTheScreen) {
    struct Case {
        const char* what;
        QRectF control;
        QSizeF content;
        QRectF available;
        Alignment alignment;
        QRect frame;
        // Measured from the frame's left edge, not the screen's: a control centred on 765 with its
        // frame at 554 gives 211.
        qreal arrowX;
        bool above;
        qreal bodyHeight;
    };
    const QRectF screen(0, 0, 800, 600);
    // The expected numbers share a gap of 2 to the control, 7 for the arrow and 6 kept free at the
    // area's edges. With the control's bottom at 300 in a 600 high area, the frame starts at 302
    // and may reach 594, so it is 292 high and its body 285.
    const Case cases[] = {
        {"room below", {100, 200, 80, 20}, {240, 150}, screen, Alignment::centred,
         {20, 222, 240, 157}, 120, false, 150},
        {"no room below: above, arrow at the bottom", {100, 520, 80, 20}, {240, 150}, screen,
         Alignment::centred, {20, 361, 240, 157}, 120, true, 150},
        {"the bottom of the available area, not of the screen", {100, 420, 80, 20}, {240, 150},
         {0, 0, 800, 560}, Alignment::centred, {20, 261, 240, 157}, 120, true, 150},
        {"a long menu stops at 380", {100, 100, 80, 20}, {240, 900}, screen, Alignment::centred,
         {20, 122, 240, 387}, 120, false, 380},
        {"no room for all of it: below when below has more", {100, 280, 80, 20}, {240, 900},
         screen, Alignment::centred, {20, 302, 240, 292}, 120, false, 285},
        {"no room for all of it: above when above has more", {100, 320, 80, 20}, {240, 900},
         screen, Alignment::centred, {20, 6, 240, 312}, 120, true, 305},
        {"leading", {100, 200, 80, 20}, {240, 150}, screen, Alignment::leading,
         {100, 222, 240, 157}, 40, false, 150},
        {"kept off the right edge, arrow still at the control", {740, 200, 50, 20}, {240, 150},
         screen, Alignment::leading, {554, 222, 240, 157}, 211, false, 150},
        {"kept off the left edge", {10, 200, 40, 20}, {240, 150}, screen, Alignment::centred,
         {6, 222, 240, 157}, 24, false, 150},
        {"the arrow keeps clear of the corners", {0, 200, 12, 20}, {240, 150}, screen,
         Alignment::centred, {6, 222, 240, 157}, 16, false, 150},
        {"wider than the screen", {50, 100, 100, 20}, {400, 100}, {0, 0, 300, 600},
         Alignment::centred, {6, 122, 288, 107}, 94, false, 100},
        {"a second screen", {810, 200, 40, 20}, {240, 150}, {800, 0, 1024, 768},
         Alignment::centred, {806, 222, 240, 157}, 24, false, 150},
    };
    for (const Case& c : cases) {
        const PopoverPlacement p = placePopover(c.control, c.content, c.available, c.alignment);
        EXPECT_EQ(p.frame, c.frame) << c.what;
        EXPECT_DOUBLE_EQ(p.arrowX, c.arrowX) << c.what;
        EXPECT_EQ(p.above, c.above) << c.what;
        EXPECT_DOUBLE_EQ(p.bodyHeight, c.bodyHeight) << c.what;
        EXPECT_TRUE(c.available.contains(QRectF(p.frame))) << c.what;
        EXPECT_EQ(p.frame.height(), p.bodyHeight + PopoverPlacement::kArrowSize) << c.what;
    }
}

} // namespace
