#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>

namespace velmora::testing {

// Runs the GUI thread's animations on the wall clock, as Qt's own driver
// does, and can tell when none is running: a test waits for the scene to be
// still instead of for a time that a loaded machine may outlast.
class AnimationWatch : public QAnimationDriver {
public:
    AnimationWatch() {
        tick_.setInterval(16);
        tick_.setTimerType(Qt::PreciseTimer);
        connect(&tick_, &QTimer::timeout, this, [this] { advance(); });
        install();
    }
    ~AnimationWatch() override { uninstall(); }

    // Qt adds this to its own time at the driver's start: counting from
    // that start keeps a restart from replaying the idle time.
    qint64 elapsed() const override { return isRunning() ? clock_.elapsed() : 0; }

    // Animations that changes have just started register through posted
    // events; once they have all ended and the layouts are polished, what the
    // window shows is final.
    bool waitUntilStill(QQuickWindow* window) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return QTest::qWaitFor([this] { return !isRunning(); }, 20000) &&
               QQuickTest::qWaitForPolish(window, 20000);
    }

protected:
    void start() override {
        clock_.start();
        QAnimationDriver::start();
        tick_.start();
    }
    void stop() override {
        tick_.stop();
        QAnimationDriver::stop();
    }

private:
    QElapsedTimer clock_;
    QTimer tick_;
};

} // namespace velmora::testing
