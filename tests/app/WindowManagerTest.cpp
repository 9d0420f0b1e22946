#include "PrivateBus.h"
#include "VirtualDisplay.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The application as a user runs it on a desktop without a tray: a real X
// display, a window manager that frames its windows and keeps a task bar
// along the bottom of the screen, a private session bus. The display is
// read and driven with the X tools (xwininfo, xprop, xdotool, wmctrl).
class WindowManagerTest : public ::testing::Test {
protected:
    void startDesktop(const QString& size) {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // A task bar without a system tray; focus goes to the window clicked
        // or newly shown, never to the one under the pointer.
        const QString config = scratch.filePath("jwmrc");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<JWM><Desktops width=\"1\" height=\"1\"/>"
                   "<FocusModel>click</FocusModel>"
                   "<Tray x=\"0\" y=\"-1\" height=\"32\"><TaskList/></Tray></JWM>\n");
        file.close();
        // What is tested is the application under a window manager, not the
        // manager's start: one that cannot open its fresh display (seen now and
        // then with several displays starting) gets another display.
        QString said;
        for (int attempt = 0; attempt < kDesktopAttempts; ++attempt) {
            display = std::make_unique<VirtualDisplay>(size);
            ASSERT_FALSE(display->name.isEmpty()) << "Xvfb did not start";
            environment = desktopEnvironment(display->name, bus.address, scratch);
            wm.setProcessEnvironment(environment);
            wm.setProcessChannelMode(QProcess::MergedChannels);
            wm.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
            wm.start(QStringLiteral("jwm"), {QStringLiteral("-f"), config});
            ASSERT_TRUE(wm.waitForStarted());
            // Up once it has taken the task bar's share of the screen.
            const bool up = QTest::qWaitFor(
                [&] {
                    if (wm.state() == QProcess::NotRunning) return true;
                    const QRect area = workArea();
                    return area.isValid() && area.height() < screenHeight();
                },
                20000);
            if (up && wm.state() == QProcess::Running) return;
            wm.terminate();
            wm.waitForFinished(20000);
            said += QString::fromUtf8(wm.readAll());
        }
        FAIL() << "no window manager: " << said.toStdString();
    }
    ~WindowManagerTest() override {
        for (QProcess* process : {&velmora, &wm}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            process->waitForFinished(20000);
        }
    }

    void launch() {
        velmora.setProcessEnvironment(environment);
        velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        velmora.start(QStringLiteral(VELMORA_BINARY), {});
        ASSERT_TRUE(velmora.waitForStarted());
    }
    // Runs an X tool on the display and returns what it printed.
    QString x(const QString& tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(tool, arguments);
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    static QList<int> numbers(const QString& text) {
        QList<int> values;
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals < 0) return values;
        static const QRegularExpression number(QStringLiteral("-?\\d+"));
        for (const auto& match : number.globalMatch(text.mid(equals)))
            values.append(match.captured().toInt());
        return values;
    }
    int screenHeight() {
        return numbers(x(QStringLiteral("xprop"),
                         {QStringLiteral("-root"), QStringLiteral("_NET_DESKTOP_GEOMETRY")}))
            .value(1);
    }
    QRect workArea() {
        const QList<int> v = numbers(
            x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
    }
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

    static constexpr int kDesktopAttempts = 3;

    PrivateBus bus;
    std::unique_ptr<VirtualDisplay> display;
    QTemporaryDir scratch;
    QProcessEnvironment environment;
    QProcess wm;
    QProcess velmora;
};

// The main window is taller than the work area once the title bar and the
// task bar take their share: it stays inside, its sources section scrolls.
TEST_F(WindowManagerTest, OnAShortScreenTheFramedMainWindowStaysInsideTheWorkArea) {
    startDesktop(QStringLiteral("1024x300"));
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

// Real key presses reach the focused windows: Ctrl+, opens the settings,
// Ctrl+Q there quits the application, which ends well.
TEST_F(WindowManagerTest, CtrlCommaAndCtrlQFromTheKeyboardOfAFocusedWindow) {
    startDesktop(QStringLiteral("1280x800"));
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
    startDesktop(QStringLiteral("1280x800"));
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
