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

    // In ticks of at most 10 ms, as a display would. Animations started
    // since the last tick join first: they register through posted events.
    void advanceMs(qint64 ms) {
        for (qint64 left = ms; left > 0; left -= 10) {
            QCoreApplication::processEvents();
            elapsed_ += std::min<qint64>(left, 10);
            advance();
        }
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

} // namespace velmora::testing
