/*
 * Draws the tray icon as a black shape, then colours it for the panel. The setters record the
 * running state, the level and the panel's shade, and rebuild() turns these into icon_ and
 * announces it. A change of state or shade rebuilds at once, while levels are throttled by the
 * time since the last rebuild and a single-shot timer.
 */
#include "app/MenuBarLabel.h"

#include "app/MenuBarIconData.h"
#include "ui/kit/SymbolImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Five bars and four gaps end at 1.3 + 5 × 2.6 + 4 × 1.6 = 20.7, which leaves the same 1.3 margin
// on the right of the 22-point width.
constexpr double kBarX0 = 1.3;
constexpr double kBarWidth = 2.6;
constexpr double kBarGap = 1.6;
constexpr std::array<double, 5> kBarFractions = {0.45, 0.75, 1.0, 0.75, 0.45};

// A template image's shape filled with `ink`.
QImage tinted(const QImage& shape, const QColor& ink) {
    QImage image(shape.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shape.devicePixelRatio());
    image.fill(ink);
    QPainter painter(&image);
    // Keeps the ink only in proportion to the shape's alpha; the shape's own colour plays no part.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), shape);
    return image;
}

// The static artwork, 60 × 32 pixels: the embedded PNG, else the
// "waveform" symbol centred in it, else empty. Shown at 28 × 15 points.
QImage artwork() {
    QImage art = QImage::fromData(MenuBarIconData::png(), "PNG");
    if (!art.isNull()) return art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage canvas(60, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    if (SymbolImages::has(QStringLiteral("waveform"))) {
        QPainter painter(&canvas);
        // A 32-pixel symbol is centred in 60 pixels by an offset of (60 − 32) / 2 = 14.
        painter.drawImage(QPoint(14, 0), SymbolImages::image(QStringLiteral("waveform"), Qt::black,
                                                             32, QFont::Normal));
    }
    return canvas;
}

} // namespace

double MenuBarLabel::meterAmplitude(float level) {
    // The threshold is −60 dB and also keeps zero away from the logarithm. A level of 0.1 is −20
    // dB, so f is 40 / 60 = 0.667 and the amplitude 0.667 × 0.82 + 0.18 = 0.727.
    const double f = level > 0.001f ? (20.0 * std::log10(double(level)) + 60.0) / 60.0 : 0.0;
    return f < 1.0 ? std::max(f, 0.0) * 0.82 + 0.18 : 1.0;
}

std::array<QRectF, 5> MenuBarLabel::meterBars(float level) {
    const double a = meterAmplitude(level);
    std::array<QRectF, 5> bars;
    for (int i = 0; i < 5; ++i) {
        // In silence the middle bar is 0.18 × 15 = 2.7 high, while the outer ones would be 1.2 and
        // are held at 2.
        const double h = std::max(2.0, a * (kMeterHeight * kBarFractions[i]));
        bars[i] = QRectF(kBarX0 + (kBarWidth + kBarGap) * i, (kMeterHeight - h) / 2, kBarWidth, h);
    }
    return bars;
}

QImage MenuBarLabel::meterIcon(float level, const QColor& ink, double scale) {
    QImage image(qRound(kMeterWidth * scale), qRound(kMeterHeight * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (const QRectF& bar : meterBars(level))
        painter.drawRoundedRect(bar, kBarRadius, kBarRadius);
    painter.end();
    // Set after painting: the painter was already scaled by hand, and a ratio set earlier would
    // scale the bars twice.
    image.setDevicePixelRatio(scale);
    return image;
}

QImage MenuBarLabel::forPanel(const QImage& shape, std::optional<bool> panelIsDark) {
    if (panelIsDark) return tinted(shape, *panelIsDark ? Qt::white : Qt::black);
    // White ink over a dark outline: the shape drawn dark at every offset
    // within the outline's width, then in white on top.
    const QImage outline = tinted(shape, QColor(0x1A, 0x1A, 0x1A));
    const QImage ink = tinted(shape, Qt::white);
    QImage image(shape.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shape.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The radius is in pixels: at a ratio of 2 it is 2, and the disc below takes 13 offsets. They
    // are divided by the ratio because the painter works in points.
    const int radius = std::max(1, qRound(kOutlineWidth * shape.devicePixelRatio()));
    const double ratio = shape.devicePixelRatio();
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (dx * dx + dy * dy <= radius * radius)
                painter.drawImage(QPointF(dx / ratio, dy / ratio), outline);
    painter.drawImage(QPointF(0, 0), ink);
    painter.end();
    return image;
}

QImage MenuBarLabel::staticIcon(const QColor& ink) {
    static const QImage shape = [] {
        QImage art = artwork();
        // Scaled to fit 28 × 15 points.
        art.setDevicePixelRatio(std::max(art.width() / kStaticWidth, art.height() / kStaticHeight));
        return art;
    }();
    return tinted(shape, ink);
}

MenuBarLabel::MenuBarLabel(QObject* parent) : QObject(parent) {
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &MenuBarLabel::rebuild);
    // Gives an icon from the start and starts the clock that setLevel() reads.
    rebuild();
}

void MenuBarLabel::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    // The rebuild below already uses the latest level, so a waiting one would be redundant.
    pending_.stop();
    rebuild();
}

void MenuBarLabel::setLevel(float level) {
    // Stored even when no rebuild follows: a waiting timer then draws the newest level, and a
    // stopped meter has it ready for its next start.
    level_ = level;
    if (!running_ || pending_.isActive()) return;
    const qint64 since = sinceRebuild_.elapsed();
    if (since >= kMinRebuildIntervalMs)
        rebuild();
    else
        pending_.start(int(kMinRebuildIntervalMs - since));
}

void MenuBarLabel::setPanelIsDark(std::optional<bool> dark) {
    if (dark == panelIsDark_) return;
    panelIsDark_ = dark;
    pending_.stop();
    rebuild();
}

void MenuBarLabel::rebuild() {
    const QImage shape = running_ ? meterIcon(level_, Qt::black, scale()) : staticIcon(Qt::black);
    icon_ = QIcon(QPixmap::fromImage(forPanel(shape, panelIsDark_)));
    sinceRebuild_.start();
    emit iconChanged();
}

double MenuBarLabel::scale() const {
    // Trays draw icons of about 22 pixels and more; two pixels per point
    // keeps the bars sharp when they are scaled down.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return std::max(2.0, screen ? screen->devicePixelRatio() : 1.0);
}

} // namespace velmora
