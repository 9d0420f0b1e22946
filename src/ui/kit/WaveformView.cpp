/*
 * Draws a row of bars whose heights come from the elapsed time and the level. frame() computes the
 * geometry, barPicture() renders one bar in a minimal form, and paint() stretches the stored
 * pictures to the current heights. The pictures are rebuilt only when the width, colour state,
 * theme or pixel ratio changes. A timer requests repaints, and updateTicker() decides whether it
 * runs, so whatever affects that decision must call it.
 */
#include "ui/kit/WaveformView.h"

#include "ui/kit/Theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace velmora {

WaveformView::Frame WaveformView::frame(double w, double h, double t, bool active, float level) {
    Frame f{};
    f.spacing = w / kBars;
    // Bars take about half their slot: a width of 560 gives a spacing of 10 and a line of 5.2.
    // Below a width of about 269 the minimum of 2.5 applies.
    f.lineWidth = std::max(f.spacing * 0.52, 2.5);
    if (active && level > 0.006f) {
        // The amplitude runs from just above 0.3 to 1 and is full from a level of 0.625. A level
        // of 0.3 gives 0.48 * 0.7 + 0.3 = 0.636.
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
    // Time and bar index add up in x, so the shape moves left by eight bars a second: bar 0 now
    // has the value bar 1 had 1/8 s ago.
    const double phase = t * 8;
    for (int i = 0; i < kBars; ++i) {
        const double x = phase + i;
        const double v =
            std::sin(0.83 * x) * 0.55 + std::sin(0.211 * x) * 0.3 + std::sin(2.71 * x) * 0.35;
        const double m = std::min(std::abs(v) + 0.12, 1.0);
        // The floor of 1.5 keeps a bar visible at amplitude 0, where all bars become equal dots
        // that no longer depend on time.
        f.half[i] = std::max(f.amplitude * mid * m * 0.92, 1.5);
        f.x[i] = f.spacing * 0.5 + f.spacing * i;
    }
    return f;
}

WaveformView::BarPicture WaveformView::barPicture(const Frame& f, int i, double width, bool dark,
                                                  qreal ratio) {
    QBrush ink;
    if (f.coloured) {
        QLinearGradient gradient(0, 0, width, 0);
        gradient.setColorAt(0, Theme::ocean());
        gradient.setColorAt(1, Theme::lagoon());
        ink = QBrush(gradient);
    } else {
        QColor idle = QColor::fromRgb(dark ? 0xF2E7CF : 0x14333F);
        idle.setAlphaF(dark ? 0.25f : 0.22f);
        ink = QBrush(idle);
    }
    const double radius = f.lineWidth / 2;
    BarPicture picture;
    // Rounded outwards so the bar's edges are not cut off. With a centre at 5 and a radius of 2.6,
    // left is 2, cap is 3 and the picture is 6 wide and 7 high.
    picture.left = int(std::floor(f.x[i] - radius));
    picture.cap = int(std::ceil(radius));
    const int w = int(std::ceil(f.x[i] + radius)) - picture.left;
    const int h = 2 * picture.cap + 1;
    picture.image = QImage(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)),
                           QImage::Format_ARGB32_Premultiplied);
    picture.image.setDevicePixelRatio(ratio);
    picture.image.fill(Qt::transparent);
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the strip's coordinates, so the gradient runs across the strip.
    painter.translate(-picture.left, 0);
    painter.setPen(QPen(ink, f.lineWidth, Qt::SolidLine, Qt::RoundCap));
    // The body is one unit long, and the round pen adds the caps above and below it. paint()
    // relies on this layout of cap, one unit of body, cap.
    painter.drawLine(QPointF(f.x[i], picture.cap), QPointF(f.x[i], picture.cap + 1));
    return picture;
}

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    clock_.start();
    ticker_.setInterval(kFrameIntervalMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, [this] { update(); });
    // A stopped view has no ticks, so a change of theme has to request its own repaint.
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
    // No repaint is requested here: while the ticker runs, its next frame picks up the new level.
    level_ = level;
    emit levelChanged();
}

void WaveformView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The item may move to another window, and the old one must no longer drive the ticker.
        disconnect(windowShown_);
        if (value.window)
            windowShown_ = connect(value.window, &QWindow::visibleChanged, this,
                                   &WaveformView::updateTicker);
    }
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateTicker();
}

void WaveformView::updateTicker() {
    if (active_ && isVisible() && window() && window()->isVisible()) {
        // Starting a running timer would restart its interval, so repeated calls leave it alone.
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
    // Height, level and time are left out because they only change how far the pictures are
    // stretched. The initial ratio of 0 matches no real device, so the first paint builds the
    // pictures.
    const Look look{width(), f.coloured, Theme::instance().dark(),
                    painter->device()->devicePixelRatio()};
    if (look != drawn_) {
        for (int i = 0; i < kBars; ++i)
            bars_[i] = barPicture(f, i, look.width, look.dark, look.ratio);
        drawn_ = look;
    }
    const double mid = height() * 0.5;
    for (int i = 0; i < kBars; ++i) {
        const BarPicture& bar = bars_[i];
        const QImage& image = bar.image;
        const double ratio = image.devicePixelRatio();
        const int w = int(std::lround(image.width() / ratio));
        // Whole units: the copies stay plain blits.
        const int top = int(std::lround(mid - f.half[i]));
        // The body keeps at least one unit after rounding. With mid at 20 and half at 1.5, top is
        // 19 and bottom is 22.
        const int bottom = std::max(int(std::lround(mid + f.half[i])), top + 1);
        const double capRows = bar.cap * ratio;
        // Source rectangles count the image's own pixels while targets are in logical units, hence
        // the factor. One unit of body is `ratio` pixel rows.
        painter->drawImage(QRect(bar.left, top - bar.cap, w, bar.cap), image,
                           QRectF(0, 0, image.width(), capRows));
        painter->drawImage(QRect(bar.left, top, w, bottom - top), image,
                           QRectF(0, capRows, image.width(), ratio));
        painter->drawImage(QRect(bar.left, bottom, w, bar.cap), image,
                           QRectF(0, capRows + ratio, image.width(), capRows));
    }
}

} // namespace velmora
