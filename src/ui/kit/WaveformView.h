#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <array>

namespace velmora {

// The decorative animation of the mix: 56 bars shaped by a fixed sum of
// sines that scrolls with time, their height following the output level.
// Redrawn at most 30 times a second while the mix runs and the view is on a
// shown window; a stopped mix draws the same dots every time, so it is drawn
// only when it changes (activity, colours, size).
//
// Each bar's picture, a round-capped bar in its colour at its place, is
// drawn once; a frame only copies its caps and stretches its body to the
// bar's length, without stroking a line.
class WaveformView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(float level READ level WRITE setLevel NOTIFY levelChanged)

public:
    static constexpr int kBars = 56;
    static constexpr int kFrameIntervalMs = 34; // just over 1/30 s

    // One frame of the drawing, for a view of w × h at time t (seconds).
    struct Frame {
        double spacing;
        double lineWidth;
        double amplitude;
        bool coloured;
        std::array<double, kBars> x;    // centre of each bar
        std::array<double, kBars> half; // half of each bar's height
    };
    static Frame frame(double w, double h, double t, bool active, float level);

    explicit WaveformView(QQuickItem* parent = nullptr);

    bool active() const { return active_; }
    void setActive(bool active);
    float level() const { return level_; }
    void setLevel(float level);

    void paint(QPainter* painter) override;

    // Whether the frame clock runs: active, visible, on a shown window.
    bool isTicking() const { return ticker_.isActive(); }

signals:
    void activeChanged();
    void levelChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateTicker();

    // The picture of bar i of frame f on a strip of the given width: the
    // round-capped bar of f's line width at its place, one unit long
    // between its caps, in the strip's ink. Its left edge is at x = left,
    // the caps `cap` units high.
    struct BarPicture {
        QImage image;
        int left = 0;
        int cap = 0;
    };
    static BarPicture barPicture(const Frame& f, int i, double width, bool dark, qreal ratio);

    // What the bars' pictures were drawn for.
    struct Look {
        double width = -1;
        bool coloured = false;
        bool dark = false;
        qreal ratio = 0;
        bool operator==(const Look&) const = default;
    };
    Look drawn_;
    std::array<BarPicture, kBars> bars_;

    bool active_ = false;
    float level_ = 0;
    QTimer ticker_;
    QElapsedTimer clock_;
    QMetaObject::Connection windowShown_;
};

} // namespace velmora
