/*
 * Checks the tray icon and its menu at three depths: plain numbers (the amplitude and bar
 * rectangles for a level), pixels of rendered images, and live objects watched through their
 * signals. The pixel tests share helpers: inked measures the area of a template, onBackground
 * composes it on an opaque panel, and visible counts what stands out there, so the measured area
 * sets the bar for the visible count. The fixture near the end builds the menu over settings in a
 * temporary folder of its own, so a test starts from an empty store.
 */
#include "app/MenuBarIconData.h"
#include "app/MenuBarLabel.h"
#include "app/MenuBarShortcuts.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAppearance.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// The expected amplitudes lie on a line from 0.18 at −60 dBFS to 1.0 at 0 dBFS: level 0.01 is −40
// dBFS, a third of the way, so 0.18 + 0.82 / 3 = 0.453333. A bar is 15 × amplitude × its weight
// (0.45, 0.75, 1, 0.75, 0.45), at least 2 high: 15 × 0.453333 = 6.8 in the middle and 6.8 × 0.45 =
// 3.06 outside, while silence would give 1.215 there and is raised to 2.
TEST(MenuBarLabel, MeterBarHeightsFollowTheLevelInDecibels) {
    struct Case {
        float level;
        double amplitude;
        std::array<double, 5> heights;
    };
    const Case cases[] = {
        {0.0f, 0.18, {2.0, 2.025, 2.7, 2.025, 2.0}},
        {0.001f, 0.18, {2.0, 2.025, 2.7, 2.025, 2.0}},        // not above the threshold
        {0.01f, 0.453333, {3.06, 5.1, 6.8, 5.1, 3.06}},       // −40 dBFS
        {0.1f, 0.726667, {4.905, 8.175, 10.9, 8.175, 4.905}}, // −20 dBFS
        {1.0f, 1.0, {6.75, 11.25, 15.0, 11.25, 6.75}},
        {2.0f, 1.0, {6.75, 11.25, 15.0, 11.25, 6.75}}, // louder never exceeds 15
    };
    // Left edges are 4.2 apart, a bar of 2.6 and a gap of 1.6. The last bar ends at 18.1 + 2.6 =
    // 20.7, which leaves the same 1.3 margin in the 22 point icon as on the left.
    const double x[] = {1.3, 5.5, 9.7, 13.9, 18.1};
    for (const Case& c : cases) {
        EXPECT_NEAR(MenuBarLabel::meterAmplitude(c.level), c.amplitude, 1e-5) << c.level;
        const auto bars = MenuBarLabel::meterBars(c.level);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(bars[i].height(), c.heights[i], 1e-3) << c.level << " bar " << i;
            EXPECT_NEAR(bars[i].x(), x[i], 1e-9);
            EXPECT_DOUBLE_EQ(bars[i].width(), 2.6);
            EXPECT_NEAR(bars[i].center().y(), 7.5, 1e-9) << "centred vertically";
        }
    }
}

// Neither a negative level nor NaN has a decibel value, and NaN fails ordinary comparisons, so a
// plain clamp could pass it on to the bar rectangles. Both must end at the floor, and infinity at
// the ceiling.
TEST(MenuBarLabel, OddLevelsGiveTheSilentOrTheFullMeter) {
    EXPECT_DOUBLE_EQ(MenuBarLabel::meterAmplitude(-1.0f), 0.18);
    EXPECT_DOUBLE_EQ(MenuBarLabel::meterAmplitude(std::nanf("")), 0.18);
    EXPECT_DOUBLE_EQ(MenuBarLabel::meterAmplitude(INFINITY), 1.0);
}

// How much of the image is drawn, in pixels with any alpha.
int inked(const QImage& image) {
    // Counts device pixels, not points: an image at ratio 2 has four of them per square point, so
    // counts compare only between images of the same ratio.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(MenuBarLabel, IconsAreTemplateShapesInTheGivenInk) {
    const QByteArray& png = MenuBarIconData::png();
    const QImage art = QImage::fromData(png, "PNG");
    ASSERT_FALSE(art.isNull()) << "the embedded artwork always decodes";
    EXPECT_EQ(art.size(), QSize(60, 32));
    EXPECT_TRUE(art.hasAlphaChannel());
    // Compares addresses, not contents: both calls must hand out the same array.
    EXPECT_EQ(&png, &MenuBarIconData::png()) << "decoded once";

    const QColor ink(0x20, 0x40, 0x60);
    const QImage still = MenuBarLabel::staticIcon(ink);
    EXPECT_NEAR(still.deviceIndependentSize().width(), 28, 0.1);
    EXPECT_NEAR(still.deviceIndependentSize().height(), 15, 0.1);
    EXPECT_GT(inked(still), 100);

    const QImage quiet = MenuBarLabel::meterIcon(0.0f, ink, 2);
    const QImage loud = MenuBarLabel::meterIcon(1.0f, ink, 2);
    EXPECT_EQ(loud.deviceIndependentSize(), QSizeF(22, 15));
    // The bar heights add up to 51 at full level and 10.75 in silence, a ratio of about 4.7.
    // Asking for 3 leaves room for antialiased edges.
    EXPECT_GT(inked(loud), inked(quiet) * 3);
    // The middle bar fills the full height at 0 dBFS: its centre column is
    // inked from top to bottom.
    const int middle = qRound((9.7 + 1.3) * 2);
    // The column is the centre of the third bar, 9.7 + 1.3 = 11 points, or pixel 22 at ratio 2.
    // The image is 30 pixels high, so rows 1 and 28 lie one pixel inside its ends.
    EXPECT_GT(qAlpha(loud.pixel(middle, 1)), 0);
    EXPECT_GT(qAlpha(loud.pixel(middle, 28)), 0);
    const QColor solid = loud.pixelColor(middle, 15);
    EXPECT_EQ(solid.rgb(), ink.rgb());
}

// WCAG contrast ratio of two opaque colours.
double contrast(QColor a, QColor b) {
    // Undoes the sRGB transfer curve per channel, then weights the linear values. Black against
    // white gives 1.05 / 0.05 = 21, and two equal colours give 1; the order of the arguments does
    // not matter.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon as a panel of `background` shows it.
QImage onBackground(const QImage& icon, const QColor& background) {
    QImage panel(icon.size(), QImage::Format_RGB32);
    // The panel must take over the icon's ratio: the painter works in points, so on a panel of
    // ratio 1 an icon of 44 by 30 pixels at ratio 2 would cover just 22 by 15 of them.
    panel.setDevicePixelRatio(icon.devicePixelRatio());
    panel.fill(background);
    QPainter painter(&panel);
    painter.drawImage(QPoint(0, 0), icon);
    return panel;
}

// Pixels that stand out from the background by at least 3:1.
int visible(const QImage& panel, const QColor& background) {
    // On black, 3:1 needs a luminance of at least 0.1; on white, at most 0.3. A mid grey between
    // the two would therefore count on both panels.
    int count = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x)
            count += contrast(panel.pixelColor(x, y), background) >= 3.0;
    return count;
}

TEST(MenuBarLabel, TheIconShowsOnDarkAndLightPanels) {
    const QImage shapes[] = {MenuBarLabel::staticIcon(Qt::black),
                             MenuBarLabel::meterIcon(0.1f, Qt::black, 2)};
    const QColor black(0, 0, 0), white(255, 255, 255);
    QDir().mkpath(VELMORA_SCREENSHOT_DIR);
    for (const QImage& shape : shapes) {
        // Most of the shape (all but its faint antialiased edge) must stand out.
        const int area = inked(shape);
        // Guards the comparisons below: with an empty shape, seven tenths of the area would be 0
        // and they would pass without showing anything.
        ASSERT_GT(area, 50);
        EXPECT_EQ(visible(onBackground(shape, black), black), 0)
            << "a black template vanishes on a dark panel";

        // Nobody told: the same image shows on both.
        const QImage any = MenuBarLabel::forPanel(shape, std::nullopt);
        EXPECT_GE(visible(onBackground(any, black), black), area * 7 / 10);
        EXPECT_GE(visible(onBackground(any, white), white), area * 7 / 10);
        // Told: white on dark, black on light.
        EXPECT_GE(visible(onBackground(MenuBarLabel::forPanel(shape, true), black), black),
                  area * 7 / 10);
        EXPECT_GE(visible(onBackground(MenuBarLabel::forPanel(shape, false), white), white),
                  area * 7 / 10);
        EXPECT_EQ(MenuBarLabel::forPanel(shape, true).deviceIndependentSize(),
                  shape.deviceIndependentSize());
    }
    // What a panel shows, four times as large.
    const QImage any = MenuBarLabel::forPanel(shapes[0], std::nullopt);
    for (const auto& [name, background] :
         {std::pair{"dark", black}, std::pair{"light", white}}) {
        const QImage panel = onBackground(any, background);
        panel.scaled(panel.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
            .save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/tray-icon-on-%1.png").arg(name));
    }
}

TEST(MenuBarLabel, ShowsTheMeterOnlyWhileRunningRebuiltAtMost30TimesASecond) {
    MenuBarLabel label;
    QSignalSpy changed(&label, &MenuBarLabel::iconChanged);
    const auto width = [&] {
        const QList<QSize> sizes = label.icon().availableSizes();
        return sizes.isEmpty() ? 0 : sizes.first().width();
    };
    const int staticWidth = width();

    label.setLevel(1.0f);
    EXPECT_EQ(changed.count(), 0) << "the level is not drawn while stopped";

    label.setRunning(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_LT(width(), staticWidth) << "22 points wide instead of 28";

    // A burst of levels: at most one rebuild per interval that passed (on a
    // loaded machine the burst itself can last several), not one each.
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 50; ++i)
        label.setLevel(i / 50.0f);
    // Integer division counts the whole intervals in the burst. The two extra signals allowed are
    // the one from setRunning(true) and one for an interval not complete: a burst of two and a
    // half intervals may bring the total to 4.
    const qint64 intervals = burst.elapsed() / MenuBarLabel::kMinRebuildIntervalMs;
    EXPECT_LE(changed.count(), 2 + intervals);

    // The latest level is drawn once its interval is over.
    const auto image = [](const QIcon& icon) {
        return icon.pixmap(icon.availableSizes().first()).toImage();
    };
    // The loop ends at 49 / 50, so that is the level to expect. The expected image passes through
    // the same pixmap and icon steps as the label's, so that the two can be compared pixel for
    // pixel.
    const QImage latest = image(QIcon(QPixmap::fromImage(MenuBarLabel::forPanel(
        MenuBarLabel::meterIcon(49 / 50.0f, Qt::black,
                                std::max(2.0, QGuiApplication::primaryScreen()->devicePixelRatio())),
        std::nullopt))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return image(label.icon()) == latest; }, 10000));

    label.setRunning(false);
    EXPECT_EQ(width(), staticWidth);
}

class MenuBarShortcutsTest : public ::testing::Test {
protected:
    // Declaration order matters: each later object is built on an earlier one, and destruction
    // runs backwards, so the menu goes before its settings and the folder goes last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    SimulatedAppearance system;
    AppSettings settings{defaults, system};
    MenuBarShortcuts shortcuts{settings};

    QStringList titles() {
        QStringList list;
        for (QAction* action : shortcuts.menu().actions())
            list.append(action->isSeparator() ? "—" : action->text());
        return list;
    }
};

TEST_F(MenuBarShortcutsTest, ThreeEntriesWithDividersInTheChosenLanguage) {
    EXPECT_EQ(titles(), (QStringList{"Ouvrir Velmora", "—", "Réglages…", "—", "Quitter Velmora"}));
    settings.setLanguage("en");
    EXPECT_EQ(titles(), (QStringList{"Open Velmora", "—", "Settings…", "—", "Quit Velmora"}));
    // "de" has no texts of its own here: choosing it after English must bring back the French
    // titles, not keep the English ones.
    settings.setLanguage("de");
    EXPECT_EQ(titles(), (QStringList{"Ouvrir Velmora", "—", "Réglages…", "—", "Quitter Velmora"}));
}

TEST_F(MenuBarShortcutsTest, SettingsAndQuitHaveShortcutsAndEachEntryAsksForItsAction) {
    EXPECT_TRUE(shortcuts.openAction().shortcut().isEmpty());
    EXPECT_EQ(shortcuts.settingsAction().shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(shortcuts.quitAction().shortcut(), QKeySequence("Ctrl+Q"));

    QSignalSpy open(&shortcuts, &MenuBarShortcuts::openMainRequested);
    QSignalSpy prefs(&shortcuts, &MenuBarShortcuts::openSettingsRequested);
    QSignalSpy quit(&shortcuts, &MenuBarShortcuts::quitRequested);
    shortcuts.openAction().trigger();
    shortcuts.settingsAction().trigger();
    shortcuts.quitAction().trigger();
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(prefs.count(), 1);
    EXPECT_EQ(quit.count(), 1);
}

} // namespace
} // namespace velmora
