/*
 * Decides what a slider drag does and counts the clicks that feed that decision; both keep state
 * between events.
 */
#include "ui/panel/SliderGesture.h"

#include <cmath>

namespace velmora {

SliderGesture::Step SliderGesture::change(int clickCount, bool altHeld) {
    // Without this, the next small movement after a reset would move the value away again.
    if (didReset_) return Step::ignore;
    if (clickCount == 2 || altHeld) {
        didReset_ = true;
        return Step::reset;
    }
    return Step::move;
}

int ClickCounter::press(std::uint64_t timestampMs, QPointF position) {
    const QPointF moved = position - lastPosition_;
    // The order test comes before the unsigned subtraction, which would wrap for an earlier
    // timestamp. A gap equal to the interval starts a new series, while a distance equal to the
    // limit still continues it.
    const bool continues = count_ > 0 && timestampMs >= lastTimestamp_ &&
                           timestampMs - lastTimestamp_ < std::uint64_t(intervalMs_) &&
                           std::hypot(moved.x(), moved.y()) <= distance_;
    count_ = continues ? count_ + 1 : 1;
    lastTimestamp_ = timestampMs;
    lastPosition_ = position;
    return count_;
}

} // namespace velmora
