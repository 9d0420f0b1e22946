/*
 * Checks the theme's colours in the light and dark appearances, and the fonts it hands out. The
 * theme is one object shared by the whole process, so each test sets the appearance it needs and
 * the fixture puts it back to light. The font tests first register the embedded faces and are
 * skipped if there are none.
 */
#include "ui/kit/Theme.h"

#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QSignalSpy>
#include <gtest/gtest.h>

using velmora::Theme;

namespace {

struct ThemeTest : ::testing::Test {
    // Runs even when a test stops at a failed assertion, so a dark theme cannot leak into the next
    // test.
    void TearDown() override { Theme::instance().setDark(false); }
};

QString hex(const QColor& c) {
    // HexArgb puts the opacity first, as in #99F2E7CF, and upper case matches the way the table
    // below is written.
    return c.name(QColor::HexArgb).toUpper();
}

TEST_F(ThemeTest, DynamicColoursAndInksSwitchAtOnceWithTheAppearance) {
    Theme& theme = Theme::instance();
    theme.setDark(false);
    // Created after the theme is made light, so that this first call is not counted as a change.
    QSignalSpy changed(&theme, &Theme::darkChanged);

    struct Case {
        const char* name;
        // A pointer to a getter, so the same row can be read again after the appearance has
        // changed.
        QColor (Theme::*colour)() const;
        const char* light;
        const char* dark;
    };
    // The opacities are parts of 255: 0.6 gives 153 or 99 in hex, 0.4 gives 102 or 66, and 0.15
    // gives 38.25, rounded to 38 or 26.
    const Case cases[] = {
        {"ink", &Theme::ink, "#FF14333F", "#FFF2E7CF"},
        {"paper", &Theme::paper, "#FFFFFBF0", "#FF17323C"},
        {"shore", &Theme::shore, "#FFF3E2B8", "#FF234C5C"},
        {"sand", &Theme::sand, "#FFF6ECD6", "#FF0F2530"},
        // ink at 0.6, 0.4 and 0.15 opacity
        {"ink60", &Theme::ink60, "#9914333F", "#99F2E7CF"},
        {"ink40", &Theme::ink40, "#6614333F", "#66F2E7CF"},
        {"ink15", &Theme::ink15, "#2614333F", "#26F2E7CF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex((theme.*c.colour)()), c.light) << c.name;
    theme.setDark(true);
    EXPECT_EQ(changed.count(), 1);
    for (const Case& c : cases)
        EXPECT_EQ(hex((theme.*c.colour)()), c.dark) << c.name;
    theme.setDark(true);
    EXPECT_EQ(changed.count(), 1) << "setting the same appearance again is no change";
    theme.setDark(false);
    for (const Case& c : cases)
        EXPECT_EQ(hex((theme.*c.colour)()), c.light) << c.name;
}

TEST_F(ThemeTest, FixedColoursAreTheSameInBothAppearances) {
    Theme& theme = Theme::instance();
    for (bool dark : {false, true}) {
        theme.setDark(dark);
        EXPECT_EQ(Theme::ocean(), QColor(14, 127, 140));
        EXPECT_EQ(Theme::lagoon(), QColor(21, 160, 172));
        EXPECT_EQ(Theme::coral(), QColor(255, 106, 85));
        EXPECT_EQ(Theme::sun(), QColor(255, 201, 77));
        EXPECT_EQ(Theme::palm(), QColor(46, 158, 107));
    }
}

TEST_F(ThemeTest, EmbeddedFacesAreUsedByFamilyName) {
    if (velmora::Fonts::registerEmbedded() == 0)
        GTEST_SKIP() << "the faces were not fetched; text uses the platform face";
    // QFontInfo tells which font was actually matched, where QFont would only repeat the family
    // asked for, so a silent fallback is caught.
    EXPECT_EQ(QFontInfo(Theme::textFont(12.5, QFont::DemiBold)).family(), "Albert Sans");
    EXPECT_EQ(QFontInfo(Theme::textFont(11, QFont::Bold)).family(), "Albert Sans");
    EXPECT_EQ(QFontInfo(Theme::displayFont(16, QFont::ExtraBold)).family(), "Bricolage Grotesque");
    EXPECT_EQ(QFontInfo(Theme::monoFont(10.5, QFont::DemiBold)).family(), "Chivo Mono");
    EXPECT_TRUE(QFontInfo(Theme::monoFont(10.5)).fixedPitch());
}

TEST_F(ThemeTest, TheValueLabelsZeroIsPlainWithNothingInsideIt) {
    if (velmora::Fonts::registerEmbedded() == 0)
        GTEST_SKIP() << "the faces were not fetched; text uses the platform face";
    for (const int weight : {int(QFont::Normal), int(QFont::DemiBold)}) {
        QPainterPath zero;
        zero.addText(0, 0, Theme::monoFont(40, weight), QStringLiteral("0"));
        // Nine points are tried, up to 12 % of the box's width and height from its centre: in a
        // box 20 wide, 2.4 to either side.
        const QRectF box = zero.boundingRect();
        // Around the centre, where a dotted or slashed zero has ink.
        for (const qreal dx : {-0.12, 0.0, 0.12})
            for (const qreal dy : {-0.12, 0.0, 0.12})
                EXPECT_FALSE(zero.contains(box.center() +
                                           QPointF(dx * box.width(), dy * box.height())))
                    << "nothing inside the zero, weight " << weight;
        // An empty path would pass all the checks above, so this one proves that a glyph was
        // drawn, with ink 2 units in from its left edge.
        EXPECT_TRUE(zero.contains(QPointF(box.left() + 2, box.center().y()))) << "its outline";
    }
}

} // namespace
