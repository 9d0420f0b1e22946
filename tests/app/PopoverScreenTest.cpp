#include "DesktopFixture.h"

#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The application's menus on a display without a compositor, as the screen
// shows them: a real X display with a window manager, the screen read from
// the server's frame buffer, the pointer driven with xdotool.
class PopoverScreenTest : public testing::DesktopFixture {
protected:
    // The on-screen rectangle of the first window of the application
    // listed by xwininfo with these arguments, or empty.
    QRect window(const QStringList& arguments) {
        static const QRegularExpression line(
            QStringLiteral("\"velmora\" \"Velmora\"\\)\\s+(\\d+)x(\\d+)[+-]\\d+[+-]\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"));
        const QRegularExpressionMatch match = line.match(x(QStringLiteral("xwininfo"), arguments));
        if (!match.hasMatch()) return {};
        return QRect(match.captured(3).toInt(), match.captured(4).toInt(),
                     match.captured(1).toInt(), match.captured(2).toInt());
    }
    QString windowId() {
        return x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^Velmora$")})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }
    void pointAt(const QPoint& point, bool click) {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(point.x()),
                              QString::number(point.y())};
        if (click) arguments << QStringLiteral("click") << QStringLiteral("1");
        x(QStringLiteral("xdotool"), arguments);
    }
};

// Beside the arrow and at the rounded corners, the menu shows what was
// on the screen before it opened (the panel, the desktop), never black.
TEST_F(PopoverScreenTest, BesideTheArrowTheScreenShowsWhatIsBeneathTheMenu) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(QStringLiteral("800x600")));
    ASSERT_NO_FATAL_FAILURE(launch());

    // Without a tray, the gear at the top right of the panel opens the
    // application's menu.
    const QPoint away(799, 0);
    QRect panel;
    QPoint gear;
    QImage before;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Placed by the window manager: framed, and where it was the
            // last time asked.
            const QRect now = window({QStringLiteral("-root"), QStringLiteral("-tree")});
            const bool placed = !now.isEmpty() && now == panel;
            panel = now;
            if (!placed || !x(QStringLiteral("xprop"), {QStringLiteral("-id"), windowId(),
                                                        QStringLiteral("_NET_FRAME_EXTENTS")})
                                 .contains(QLatin1Char('=')))
                return false;
            gear = panel.topRight() + QPoint(-78, 25);
            pointAt(away, false);
            before = display->screen();
            // Drawn once the panel's paper shows at its corner and below the gear.
            const QRgb paper = before.isNull() ? 0 : before.pixel(panel.topLeft() + QPoint(4, 4));
            return paper != qRgb(0, 0, 0) && before.pixel(gear + QPoint(0, 16)) == paper;
        },
        20000))
        << "the panel did not show";

    pointAt(gear, true);
    pointAt(away, false);
    QRect menu;
    QImage after;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The menu is a window of its own, straight on the root.
            menu = window({QStringLiteral("-root"), QStringLiteral("-children")});
            if (menu.isEmpty()) return false;
            after = display->screen();
            // Its body's outline shows at its left edge.
            const QPoint edge(menu.left() + 1, menu.center().y());
            return !after.isNull() && after.pixel(edge) != before.pixel(edge);
        },
        20000))
        << "the menu did not open";

    // The arrow row: 7 points high, the arrow pointing at the gear's centre.
    int differing = 0;
    QString first;
    const auto compare = [&](const QPoint& point) {
        if (after.pixel(point) == before.pixel(point)) return;
        if (differing++ == 0)
            first = QStringLiteral("(%1, %2): #%3 instead of #%4")
                        .arg(point.x() - menu.left())
                        .arg(point.y() - menu.top())
                        .arg(after.pixel(point) & 0xffffff, 6, 16, QLatin1Char('0'))
                        .arg(before.pixel(point) & 0xffffff, 6, 16, QLatin1Char('0'));
    };
    for (int y = menu.top(); y < menu.top() + 6; ++y)
        for (int x = menu.left(); x <= menu.right(); ++x)
            if (std::abs(x - gear.x()) > 12) compare(QPoint(x, y));
    for (const QPoint& corner : {menu.bottomLeft(), menu.bottomRight(),
                                 menu.topLeft() + QPoint(0, 7), menu.topRight() + QPoint(0, 7)})
        compare(corner);
    EXPECT_EQ(differing, 0) << "pixels of the menu's window outside its shape changed, first at "
                            << first.toStdString();
}

} // namespace
} // namespace velmora
