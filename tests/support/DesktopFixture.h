#pragma once

#include "PrivateBus.h"
#include "VirtualDisplay.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace velmora::testing {

// A desktop without a tray, for tests of the application as a user runs it:
// a real X display, a window manager (jwm) that frames windows and keeps a
// task bar along the bottom of the screen, a private session bus, and the
// environment of applications on them. Read and driven with the X tools.
class DesktopFixture : public ::testing::Test {
protected:
    ~DesktopFixture() override {
        for (QProcess* process : {&velmora, &wm}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            process->waitForFinished(20000);
        }
    }

    // Starts the display at `size` ("800x600") and the window manager on
    // it, and returns once the manager has taken the task bar's share of
    // the screen.
    void startDesktop(const QString& size) {
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        // Focus goes to the window clicked or newly shown, never to the one
        // under the pointer.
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
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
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

    // Starts the application on the desktop.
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
    // The numbers after the `=` of an xprop line.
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
    // The screen less the task bar, as the window manager tells it.
    QRect workArea() {
        const QList<int> v = numbers(
            x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
    }

    static constexpr int kAttempts = 3;

    PrivateBus bus;
    std::unique_ptr<VirtualDisplay> display;
    QTemporaryDir scratch;
    QProcessEnvironment environment;
    QProcess wm;
    QProcess velmora;
};

} // namespace velmora::testing
