/*
 * Renders the named symbols and judges the images by counting their drawn pixels. tableNames()
 * reads the names from the symbol table in the source tree, and inkOf() measures how much of an
 * image is drawn and whether it has the requested colour. Tests that need the icon files are
 * skipped when those are absent, while the unknown name is checked regardless.
 */
#include "ui/kit/SymbolImages.h"

#include <QFile>
#include <QFont>
#include <QTextStream>
#include <gtest/gtest.h>

namespace SymbolImages = velmora::SymbolImages;

namespace {

QStringList tableNames() {
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/src/ui/kit/symbols.txt"));
    // An EXPECT, since ASSERT cannot be used in a function that returns a value. If the file does
    // not open, the list stays empty and the caller's size check stops the test.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // The name is the first word of a line; blank lines and those starting with # are passed
        // over.
        if (!line.isEmpty() && !line.startsWith('#')) names.append(line.section(' ', 0, 0));
    }
    return names;
}

// How many pixels are drawn, and whether they all carry `colour`.
struct Ink {
    int pixels = 0;
    bool tinted = true;
};
Ink inkOf(const QImage& image, const QColor& colour) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.alpha() == 0) continue;
            ++ink.pixels;
            // Fainter edge pixels count as drawn but are not compared. The others may differ by 2
            // per channel, to allow for rounding.
            if (p.alpha() > 200 &&
                (qAbs(p.red() - colour.red()) > 2 || qAbs(p.green() - colour.green()) > 2 ||
                 qAbs(p.blue() - colour.blue()) > 2))
                ink.tinted = false;
        }
    return ink;
}

TEST(SymbolImages, EveryNameOfTheTableDrawsInTheGivenColour) {
    const QStringList names = tableNames();
    // Also guards the call to first() below, which needs a list that is not empty.
    ASSERT_GE(names.size(), 19);
    if (!SymbolImages::has(names.first()))
        GTEST_SKIP() << "the icons were not fetched; symbols are blank";
    const QColor colour(0x14, 0x33, 0x3F);
    for (const QString& name : names) {
        EXPECT_TRUE(SymbolImages::has(name)) << name.toStdString();
        const Ink ink = inkOf(SymbolImages::image(name, colour, 48, QFont::DemiBold), colour);
        // More than one full row of the 48-pixel square, so a stray dot does not pass for a
        // symbol.
        EXPECT_GT(ink.pixels, 48) << name.toStdString();
        EXPECT_TRUE(ink.tinted) << name.toStdString();
    }
}

TEST(SymbolImages, FilledNamesAreFilledAndBoldStrokesAreThicker) {
    if (!SymbolImages::has("moon.fill")) GTEST_SKIP() << "the icons were not fetched";
    const QColor colour(Qt::black);
    auto pixels = [&](const char* name, int weight) {
        return inkOf(SymbolImages::image(name, colour, 48, weight), colour).pixels;
    };
    // A crescent outline covers a small part of the square; filled, a large one.
    EXPECT_GT(pixels("moon.fill", QFont::Normal), 48 * 48 / 4);
    // Bold must draw over a quarter more pixels: if normal drew 400, bold would need more than
    // 500.
    EXPECT_GT(pixels("mic", QFont::Bold), pixels("mic", QFont::Normal) * 5 / 4);
}

TEST(SymbolImages, AnUnknownNameIsABlankImage) {
    EXPECT_FALSE(SymbolImages::has("no.such.symbol"));
    EXPECT_TRUE(SymbolImages::svg("no.such.symbol", Qt::black, QFont::Normal).isEmpty());
    const QImage image = SymbolImages::image("no.such.symbol", Qt::black, 16, QFont::Normal);
    // The blank image still has the size asked for, so a caller can lay it out like any other.
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(inkOf(image, Qt::black).pixels, 0);
}

} // namespace
