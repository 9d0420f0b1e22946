#include "ui/kit/WaveformView.h"

#include "ui/kit/Theme.h"

#include <QLinearGradient>
#include <QQuickWindow>
#include <QPainter>
#include <cmath>

namespace velmora {

WaveformView::Frame WaveformView::frame(double w, double h, double t, bool active, float level) {
    Frame f{};
    f.spacing = w / kBars;
    f.lineWidth = std::max(f.spacing * 0.52, 2.5);
    if (active && level > 0.006f) {
        f.amplitude = double(std::min(level * 1.6f, 1.0f)) * 0.7 + 0.3;
        f.coloured = true;
    } else if (active) {
        f.amplitude = 0.05;
        f.coloured = true;
    } else {
        f.amplitude = 0;
        f.coloured = false;
    }
    const double mid = h * 0.5;
    const double phase = t * 8;
    for (int i = 0; i < kBars; ++i) {
        const double x = phase + i;
        const double v =
            std::sin(0.83 * x) * 0.55 + std::sin(0.211 * x) * 0.3 + std::sin(2.71 * x) * 0.35;
        const double m = std::min(std::abs(v) + 0.12, 1.0);
        f.half[i] = std::max(f.amplitude * mid * m * 0.92, 1.5);
        f.x[i] = f.spacing * 0.5 + f.spacing * i;
    }
    return f;
}

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    clock_.start();
    ticker_.setInterval(kFrameIntervalMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { update(); });
    connect(&Theme::instance(), &Theme::darkChanged, this, [this] { update(); });
}

void WaveformView::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    update();
    updateTicker();
    emit activeChanged();
}

void WaveformView::setLevel(float level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
}

void WaveformView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        disconnect(windowShown_);
        if (value.window)
            windowShown_ = connect(value.window, &QWindow::visibleChanged, this,
                                   &WaveformView::updateTicker);
    }
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateTicker();
}

void WaveformView::updateTicker() {
    if (active_ && isVisible() && window() && window()->isVisible()) {
        if (!ticker_.isActive()) {
            ticker_.start();
            update();
        }
    } else {
        ticker_.stop();
    }
}

void WaveformView::paint(QPainter* painter) {
    const double t = double(clock_.nsecsElapsed()) / 1e9;
    const Frame f = frame(width(), height(), t, active_, level_);
    const double mid = height() * 0.5;

    QBrush paint;
    if (f.coloured) {
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, Theme::ocean());
        gradient.setColorAt(1, Theme::lagoon());
        paint = QBrush(gradient);
    } else {
        const bool dark = Theme::instance().dark();
        QColor idle = QColor::fromRgb(dark ? 0xF2E7CF : 0x14333F);
        idle.setAlphaF(dark ? 0.25f : 0.22f);
        paint = QBrush(idle);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(paint, f.lineWidth, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < kBars; ++i)
        painter->drawLine(QPointF(f.x[i], mid - f.half[i]), QPointF(f.x[i], mid + f.half[i]));
}

} // namespace velmora
