/*
 * Turns a symbol name into tinted SVG text or a raster image. svg() reads the icon from the
 * embedded resources and rewrites its colour, opacity and stroke width as plain text, and image()
 * renders that text. Nothing is cached, so a caller that draws often should keep the result.
 */
#include "ui/kit/SymbolImages.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QSvgRenderer>

namespace velmora::SymbolImages {

namespace {

QString resourcePath(const QString& name) {
    return QStringLiteral(":/velmora/symbols/") + name + QStringLiteral(".svg");
}

// Stroke widths on the icons' 24-unit grid, close to the platform symbols'
// weights at text sizes.
double strokeWidth(int weight) {
    if (weight >= QFont::Bold) return 2.8;
    if (weight >= QFont::DemiBold) return 2.5;
    if (weight >= QFont::Medium) return 2.25;
    return 2.0;
}

} // namespace

bool has(const QString& name) {
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QByteArray svg(const QString& name, const QColor& color, int weight) {
    if (name.isEmpty()) return {};
    QFile file(resourcePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray text = file.readAll();
    const QByteArray rgb = color.name(QColor::HexRgb).toLatin1();
    const QByteArray alpha = QByteArray::number(color.alphaF(), 'g', 3);
    // The match is on the exact attribute text, so an icon that writes its stroke in another form
    // keeps it. HexRgb drops the alpha, which therefore goes into a separate opacity attribute.
    text.replace("stroke=\"currentColor\"",
                 "stroke=\"" + rgb + "\" stroke-opacity=\"" + alpha + "\"");
    text.replace("stroke-width=\"2\"",
                 "stroke-width=\"" + QByteArray::number(strokeWidth(weight)) + "\"");
    if (name.endsWith(QLatin1String(".fill")))
        text.replace("fill=\"none\"", "fill=\"" + rgb + "\" fill-opacity=\"" + alpha + "\"");
    return text;
}

QImage image(const QString& name, const QColor& color, int pixels, int weight) {
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    const QByteArray text = svg(name, color, weight);
    // The image is already cleared to transparent, so an unknown name still yields a picture of
    // the requested size.
    if (text.isEmpty()) return result;
    QSvgRenderer renderer(text);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return result;
}

} // namespace velmora::SymbolImages
