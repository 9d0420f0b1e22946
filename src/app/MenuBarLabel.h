#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QTimer>
#include <array>

namespace velmora {

// The tray item's icon: the static artwork while the engine is stopped, a
// five-bar level meter of the mix while it runs. Both are template images,
// drawn in the desktop's text colour. The meter is rebuilt from each new
// level, at most 30 times a second.
class MenuBarLabel : public QObject {
    Q_OBJECT

public:
    // Sizes in points (the desktop's logical pixels).
    static constexpr double kMeterWidth = 22;
    static constexpr double kMeterHeight = 15;
    static constexpr double kStaticWidth = 28;
    static constexpr double kStaticHeight = 15;
    static constexpr int kMinRebuildIntervalMs = 1000 / 30;

    // The one amplitude of all five bars: 0.18 for silence (−60 dBFS and
    // below) up to 1.0 at 0 dBFS and above.
    static double meterAmplitude(float level);
    // The five bars of meterIcon(level), in points within 22 × 15; each has
    // fully rounded ends (corner radius 1.3).
    static std::array<QRectF, 5> meterBars(float level);
    static constexpr double kBarRadius = 1.3;

    // The meter for `level`, in `ink`, at `scale` pixels per point.
    static QImage meterIcon(float level, const QColor& ink, double scale);
    // The static artwork in `ink`, 28 × 15 points: the embedded PNG, else
    // the "waveform" symbol, else an empty image. Decoded once per process.
    static QImage staticIcon(const QColor& ink);

    explicit MenuBarLabel(QObject* parent = nullptr);

    void setRunning(bool running);
    void setLevel(float level);
    QIcon icon() const { return icon_; }

signals:
    void iconChanged();

private:
    void rebuild();
    QColor ink() const;
    double scale() const;

    bool running_ = false;
    float level_ = 0;
    QIcon icon_;
    QElapsedTimer sinceRebuild_;
    QTimer pending_;
};

} // namespace velmora
