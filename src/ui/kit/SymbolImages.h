#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace velmora::SymbolImages {

// Symbol images by the names the views use (the table is symbols.txt beside
// this file). Each is an icon drawn with strokes; `weight` (a QFont weight)
// sets their thickness, names ending in ".fill" are filled too. An unknown
// name, or an icon that the build could not embed, gives a blank image.

bool has(const QString& name);

// The icon's SVG, tinted with `color`; empty when there is none.
QByteArray svg(const QString& name, const QColor& color, int weight);

// The icon drawn into a transparent square image of `pixels` × `pixels`.
QImage image(const QString& name, const QColor& color, int pixels, int weight);

} // namespace velmora::SymbolImages
