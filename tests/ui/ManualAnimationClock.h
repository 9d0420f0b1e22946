#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <algorithm>

namespace velmora::testing {

// Drives every animation of the GUI thread from a clock the test moves, so
// that "halfway through a 220 ms slide" holds however loaded the machine is.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    // In ticks of at most 10 ms, as a display would, and only while Qt runs
    // the driver: a tick while idle makes Qt start it without its time base,
    // and the next animation then skips all the time elapsed since.
    // Animations started since the last tick join first: they register
    // through posted events.
    void advanceMs(qint64 ms) {
        for (qint64 left = ms; left > 0; left -= 10) {
            QCoreApplication::processEvents();
            elapsed_ += std::min<qint64>(left, 10);
            if (isRunning()) advance();
        }
    }
    // Qt adds this to its own time at the driver's start: counting from
    // that start keeps a restart from replaying the idle time.
    qint64 elapsed() const override { return elapsed_ - startedAt_; }

protected:
    void start() override {
        startedAt_ = elapsed_;
        QAnimationDriver::start();
    }

private:
    qint64 elapsed_ = 0;
    qint64 startedAt_ = 0;
};

} // namespace velmora::testing
