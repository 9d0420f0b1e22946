#pragma once

#include <QPointF>
#include <cstdint>

namespace velmora {

// The drag of a slider, from press to release: each change either moves the
// value to the pointer or, on a double click or an Alt-click (the Option key
// of the original), resets it once and ignores the rest of that drag.
class SliderGesture {
public:
    enum class Step { move, reset, ignore };

    // One change of the drag: the press, or a move while pressed.
    Step change(int clickCount, bool altHeld);
    // The button was released: the next drag works again.
    void end() { didReset_ = false; }
    bool didReset() const { return didReset_; }

private:
    bool didReset_ = false;
};

// Counts the clicks of a press as the desktop does: a press soon enough after
// the previous one, near enough to it, continues the series.
class ClickCounter {
public:
    ClickCounter(int intervalMs, qreal distance) : intervalMs_(intervalMs), distance_(distance) {}

    // The click count of a press at `timestampMs` and `position`.
    int press(std::uint64_t timestampMs, QPointF position);

private:
    int intervalMs_;
    qreal distance_;
    int count_ = 0;
    std::uint64_t lastTimestamp_ = 0;
    QPointF lastPosition_;
};

} // namespace velmora
