#include "ui/kit/Theme.h"

#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QScreen>

namespace velmora {

namespace {

// A colour with a value for each appearance, resolved when it is drawn.
struct DynamicColor {
    QRgb light;
    QRgb dark;
    QColor resolve(bool isDark) const { return QColor::fromRgb(isDark ? dark : light); }
};

constexpr DynamicColor dyn(QRgb light, QRgb dark) {
    return {light, dark};
}

constexpr DynamicColor kInk = dyn(0x14333F, 0xF2E7CF);
constexpr DynamicColor kPaper = dyn(0xFFFBF0, 0x17323C);
constexpr DynamicColor kShore = dyn(0xF3E2B8, 0x234C5C);
constexpr DynamicColor kSand = dyn(0xF6ECD6, 0x0F2530);

// Layout sizes are logical pixels. Qt's pixel sizes are whole numbers, so
// the size is given in points at the screen's logical resolution instead,
// which keeps sizes such as 12.5.
QFont sized(QFont font, qreal size, int weight) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

Theme& Theme::instance() {
    static Theme* theme = new Theme;
    return *theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = &instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged();
}

QColor Theme::ink() const {
    return kInk.resolve(dark_);
}
QColor Theme::paper() const {
    return kPaper.resolve(dark_);
}
QColor Theme::shore() const {
    return kShore.resolve(dark_);
}
QColor Theme::sand() const {
    return kSand.resolve(dark_);
}

QColor Theme::inkAt(qreal opacity) const {
    QColor color = ink();
    color.setAlphaF(float(opacity));
    return color;
}

QFont Theme::textFont(qreal size, int weight, qreal letterSpacing) {
    QFont font = sized(QFont(Fonts::kText), size, weight);
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

QFont Theme::displayFont(qreal size, int weight) {
    return sized(QFont(Fonts::kDisplay), size, weight);
}

QFont Theme::monoFont(qreal size, int weight) {
    QFont font(Fonts::kMono);
    // Without the embedded face, the platform's monospaced one.
    font.setFamilies({Fonts::kMono, QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    return sized(font, size, weight);
}

} // namespace velmora
