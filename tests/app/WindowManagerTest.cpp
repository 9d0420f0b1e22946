#include "DesktopFixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The application on a desktop without a tray, its windows framed by the
// window manager, which keeps a task bar along the bottom of the screen.
class WindowManagerTest : public testing::DesktopFixture {
protected:
    // The application's shown window of that title, or empty.
    QString shownWindow(const QString& title) {
        return x(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                  QLatin1Char('^') + title + QLatin1Char('$')})
            .section(QLatin1Char('\n'), 0, 0)
            .trimmed();
    }
    QString activeWindow() {
        return x(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
    }
    // The window's contents on screen.
    QRect clientGeometry(const QString& window) {
        const QString info = x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const auto field = [&](const char* name) {
            const QRegularExpression line(QString::fromLatin1(name) +
                                          QStringLiteral(":\\s+(-?\\d+)"));
            return line.match(info).captured(1).toInt();
        };
        return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                     field("Width"), field("Height"));
    }
    // The window with the title bar and borders the window manager drew
    // around it; empty until the window manager has told their size.
    QRect frameGeometry(const QString& window) {
        const QList<int> extents = numbers(x(
            QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
        if (extents.size() != 4) return {};
        return clientGeometry(window).adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    }
    void saveScreenshot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        const QImage image = display->screen();
        EXPECT_FALSE(image.isNull()) << "no screenshot";
        image.save(QDir(folder).filePath(name));
    }
};

// The main window is taller than the work area once the title bar and the
// task bar take their share: it stays inside, its sources section scrolls.
TEST_F(WindowManagerTest, OnAShortScreenTheFramedMainWindowStaysInsideTheWorkArea) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(QStringLiteral("1024x300")));
    launch();
    QString window;
    QRect frame;
    QRect area;
    const bool inside = QTest::qWaitFor(
        [&] {
            window = shownWindow(QStringLiteral("Velmora"));
            if (window.isEmpty()) return false;
            frame = frameGeometry(window);
            area = workArea();
            return frame.isValid() && area.contains(frame);
        },
        30000);
    saveScreenshot(QStringLiteral("short-screen-window-manager.png"));
    ASSERT_FALSE(window.isEmpty()) << "no main window shown";
    EXPECT_TRUE(inside) << "frame " << frame.y() << "+" << frame.height() << " past the area "
                        << area.y() << "+" << area.height();
    EXPECT_GT(frame.height(), clientGeometry(window).height()) << "a framed window";
    EXPECT_EQ(frame.height(), area.height()) << "as tall as the area allows";
}

// The settings window is taller than the work area too: it stays inside,
// as tall as the area allows, its cards scrolling under its tab bar.
TEST_F(WindowManagerTest, OnAShortScreenTheFramedSettingsWindowStaysInsideTheWorkArea) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(QStringLiteral("1024x300")));
    launch();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !shownWindow(QStringLiteral("Velmora")).isEmpty(); }, 30000))
        << "no main window shown";
    QProcess command;
    command.setProcessEnvironment(environment);
    command.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--settings")});
    ASSERT_TRUE(command.waitForFinished(30000));
    ASSERT_EQ(command.exitCode(), 0) << "--settings";

    QString window;
    QRect frame;
    QRect area;
    // The checks below tell what never came.
    (void)QTest::qWaitFor(
        [&] {
            window = shownWindow(QStringLiteral("Réglages Velmora"));
            if (window.isEmpty()) return false;
            frame = frameGeometry(window);
            area = workArea();
            return frame.isValid() && area.contains(frame) && frame.height() == area.height();
        },
        30000);
    saveScreenshot(QStringLiteral("short-screen-settings-window-manager.png"));
    ASSERT_FALSE(window.isEmpty()) << "no settings window shown";
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.y() << "+" << frame.height()
                                      << " past the area " << area.y() << "+" << area.height();
    EXPECT_EQ(frame.height(), area.height()) << "as tall as the area allows";
}

// Real key presses reach the focused windows: Ctrl+, opens the settings,
// Ctrl+Q there quits the application, which ends well.
TEST_F(WindowManagerTest, CtrlCommaAndCtrlQFromTheKeyboardOfAFocusedWindow) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(QStringLiteral("1280x800")));
    launch();
    QString main;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            main = shownWindow(QStringLiteral("Velmora"));
            return !main.isEmpty() && activeWindow() == main;
        },
        30000))
        << "the main window was not shown and focused";

    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")});
    QString settings;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            settings = shownWindow(QStringLiteral("Réglages Velmora"));
            return !settings.isEmpty() && activeWindow() == settings;
        },
        20000))
        << "Ctrl+, opened no focused settings window";

    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(velmora.waitForFinished(20000)) << "Ctrl+Q did not quit";
    EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmora.exitCode(), 0);
}

// A second launch brings the minimised main window back, focused, and
// leaves; the window manager's close button then quits the application.
TEST_F(WindowManagerTest, ASecondLaunchShowsTheWindowAndClosingItQuits) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(QStringLiteral("1280x800")));
    launch();
    QString main;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            main = shownWindow(QStringLiteral("Velmora"));
            return !main.isEmpty();
        },
        30000));
    x(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), main});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindow(QStringLiteral("Velmora")).isEmpty(); },
                                20000))
        << "not minimised";

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QString shown = shownWindow(QStringLiteral("Velmora"));
            return !shown.isEmpty() && activeWindow() == shown;
        },
        20000))
        << "the first instance's window did not come back focused";
    EXPECT_EQ(velmora.state(), QProcess::Running);

    x(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), main});
    ASSERT_TRUE(velmora.waitForFinished(20000)) << "closing the window did not quit";
    EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmora.exitCode(), 0);
}

} // namespace
} // namespace velmora
