#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QTimer>
#include <array>
#include <optional>

namespace velmora {

// The tray item's icon: the static artwork while the engine is stopped, a
// five-bar level meter of the mix while it runs. Both are template shapes,
// drawn in an ink chosen for the panel: white on a dark panel, black on a
// light one, and white with a dark outline when the desktop does not say,
// so the icon shows on any panel. The meter is rebuilt from each new level,
// at most 30 times a second.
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
    // A template image (its alpha is the shape) drawn for a panel that is
    // dark, light, or of a shade nobody told.
    static QImage forPanel(const QImage& shape, std::optional<bool> panelIsDark);
    // The outline's width around the shape, in points.
    static constexpr double kOutlineWidth = 1.0;

    explicit MenuBarLabel(QObject* parent = nullptr);

    void setRunning(bool running);
    void setLevel(float level);
    void setPanelIsDark(std::optional<bool> dark);
    QIcon icon() const { return icon_; }

signals:
    void iconChanged();

private:
    void rebuild();
    double scale() const;

    bool running_ = false;
    std::optional<bool> panelIsDark_;
    float level_ = 0;
    QIcon icon_;
    QElapsedTimer sinceRebuild_;
    QTimer pending_;
};

} // namespace velmora
