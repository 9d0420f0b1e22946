#include "QuickFixture.h"
#include "ui/kit/Theme.h"
#include "ui/kit/WaveformView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using velmora::Theme;
using velmora::WaveformView;

namespace {

constexpr double kHeight = 34;
constexpr double kMid = kHeight / 2;

// The shape factor of bar i at time t, as the ripple defines it.
double shape(double t, int i) {
    const double x = t * 8 + i;
    const double v =
        std::sin(0.83 * x) * 0.55 + std::sin(0.211 * x) * 0.3 + std::sin(2.71 * x) * 0.35;
    return std::min(std::abs(v) + 0.12, 1.0);
}

TEST(WaveformView, AmplitudeAndColourFollowTheLevelWhileActive) {
    struct Case {
        bool active;
        float level;
        double amplitude;
        bool coloured;
    };
    const Case cases[] = {
        {false, 1.0f, 0.0, false}, // stopped: idle dots whatever the level
        {false, 0.0f, 0.0, false},
        {true, 0.0f, 0.05, true},   // running and silent: the 5 % ripple
        {true, 0.006f, 0.05, true}, // the threshold itself is still silent
        {true, 0.0061f, std::min(0.0061f * 1.6f, 1.0f) * 0.7 + 0.3, true},
        {true, 0.25f, 0.4 * 0.7 + 0.3, true},
        {true, 0.625f, 1.0, true}, // full height from 1/1.6 on
        {true, 2.0f, 1.0, true},
    };
    for (const Case& c : cases) {
        const auto f = WaveformView::frame(280, kHeight, 12.5, c.active, c.level);
        EXPECT_NEAR(f.amplitude, c.amplitude, 1e-6) << c.active << " " << c.level;
        EXPECT_EQ(f.coloured, c.coloured) << c.active << " " << c.level;
    }
    EXPECT_GE(WaveformView::frame(280, kHeight, 0, true, 0.0061f).amplitude, 0.3);
}

TEST(WaveformView, BarsAreRippledHalfHeightsWithAFloorOfOneAndAHalf) {
    const double t = 3.7;
    const auto idle = WaveformView::frame(280, kHeight, t, false, 1.0f);
    for (double half : idle.half)
        EXPECT_DOUBLE_EQ(half, 1.5);

    const auto loud = WaveformView::frame(280, kHeight, t, true, 1.0f);
    for (int i = 0; i < WaveformView::kBars; ++i)
        EXPECT_NEAR(loud.half[i], std::max(kMid * shape(t, i) * 0.92, 1.5), 1e-9) << i;

    const auto silent = WaveformView::frame(280, kHeight, t, true, 0.0f);
    for (int i = 0; i < WaveformView::kBars; ++i)
        EXPECT_NEAR(silent.half[i], std::max(0.05 * kMid * shape(t, i) * 0.92, 1.5), 1e-9);
}

TEST(WaveformView, SpacingAndLineWidthFollowTheWidth) {
    const auto narrow = WaveformView::frame(56, kHeight, 0, true, 0.5f);
    EXPECT_DOUBLE_EQ(narrow.spacing, 1);
    EXPECT_DOUBLE_EQ(narrow.lineWidth, 2.5);
    EXPECT_DOUBLE_EQ(narrow.x[0], 0.5);
    EXPECT_DOUBLE_EQ(narrow.x[55], 55.5);

    const auto wide = WaveformView::frame(280, kHeight, 0, true, 0.5f);
    EXPECT_DOUBLE_EQ(wide.spacing, 5);
    EXPECT_DOUBLE_EQ(wide.lineWidth, 2.6);
    EXPECT_DOUBLE_EQ(wide.x[0], 2.5);
    EXPECT_DOUBLE_EQ(wide.x[55], 277.5);
}

TEST(WaveformView, ThePatternTravelsLeftByEightThirtiethsOfABarPerFrame) {
    // 8/30 of a bar per 1/30 s is one bar per 1/8 s and 8 bars per second.
    const double t = 100.0;
    const auto before = WaveformView::frame(280, kHeight, t, true, 1.0f);
    const auto oneBar = WaveformView::frame(280, kHeight, t + 1.0 / 8, true, 1.0f);
    const auto thirtyFrames = WaveformView::frame(280, kHeight, t + 30.0 / 30, true, 1.0f);
    for (int i = 0; i + 1 < WaveformView::kBars; ++i)
        EXPECT_NEAR(oneBar.half[i], before.half[i + 1], 1e-6) << i;
    for (int i = 0; i + 8 < WaveformView::kBars; ++i)
        EXPECT_NEAR(thirtyFrames.half[i], before.half[i + 8], 1e-6) << i;
    EXPECT_GT(std::abs(oneBar.half[0] - before.half[0]), 1e-3) << "it does move";
}

// The strip as a painter draws it: round-capped lines across a gradient
// while running, in the idle ink while stopped, on the panel's paper.
QImage paintedStrip(const WaveformView::Frame& f, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::instance().paper());
    QPainter painter(&image);
    QBrush ink;
    if (f.coloured) {
        QLinearGradient gradient(0, 0, w, 0);
        gradient.setColorAt(0, Theme::ocean());
        gradient.setColorAt(1, Theme::lagoon());
        ink = QBrush(gradient);
    } else {
        const bool dark = Theme::instance().dark();
        QColor idle = QColor::fromRgb(dark ? 0xF2E7CF : 0x14333F);
        idle.setAlphaF(dark ? 0.25f : 0.22f);
        ink = QBrush(idle);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, f.lineWidth, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < WaveformView::kBars; ++i)
        painter.drawLine(QPointF(f.x[i], h / 2.0 - f.half[i]), QPointF(f.x[i], h / 2.0 + f.half[i]));
    return image;
}

int difference(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// The rows a column is inked in, from the first to the last.
std::pair<int, int> inkedRows(const QImage& image, int x, QColor background) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        if (difference(image.pixelColor(x, y), background) > 8) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

class WaveformPicture : public velmora::testing::QuickFixture {
protected:
    static constexpr int kWidth = 272;
    static constexpr int kStripHeight = 34;

    ~WaveformPicture() override { Theme::instance().setDark(false); }

    WaveformView* show(bool active) {
        load(QByteArray(R"(
            import QtQuick
            import Velmora.Ui
            Rectangle {
                width: 272; height: 34
                color: Theme.paper
                WaveformView { objectName: "waveform"; anchors.fill: parent; level: 1; active: )") +
             (active ? "true" : "false") + " } }");
        return qobject_cast<WaveformView*>(find("waveform"));
    }
    QImage grab() { return window->grabWindow().copy(0, 0, kWidth, kStripHeight); }
};

// The bars are the painted ones: across the whole width the rows through the
// middle, which every bar covers, match the painter's pixel for pixel (the
// bars' places, widths, edges and colours), and a stopped strip's dots start
// and end within a row of the painted ones.
TEST_F(WaveformPicture, TheBarsAreThePaintedRoundCappedBarsInTheirColours) {
    struct Case {
        const char* name;
        bool active;
        bool dark;
    };
    for (const Case c : {Case{"stopped, light", false, false}, Case{"stopped, dark", false, true},
                         Case{"running", true, false}}) {
        Theme::instance().setDark(c.dark);
        WaveformView* view = show(c.active);
        ASSERT_NE(view, nullptr);
        const QImage shown = grab();
        const QImage painted = paintedStrip(
            WaveformView::frame(kWidth, kStripHeight, 0, c.active, 1.0f), kWidth, kStripHeight);
        const QColor paper = Theme::instance().paper();
        int inked = 0;
        for (int x = 0; x < kWidth; ++x) {
            for (int y : {kStripHeight / 2 - 1, kStripHeight / 2}) {
                EXPECT_LE(difference(shown.pixelColor(x, y), painted.pixelColor(x, y)), 2)
                    << c.name << " at " << x << "," << y;
            }
            const auto [first, last] = inkedRows(shown, x, paper);
            inked += first >= 0;
            if (c.active) {
                // Each bar is centred on the middle.
                if (first >= 0) {
                    EXPECT_NEAR(first, kStripHeight - 1 - last, 1) << c.name << x;
                }
                continue;
            }
            const auto [paintedFirst, paintedLast] = inkedRows(painted, x, paper);
            EXPECT_NEAR(first, paintedFirst, 1) << c.name << " column " << x;
            EXPECT_NEAR(last, paintedLast, 1) << c.name << " column " << x;
        }
        EXPECT_GT(inked, WaveformView::kBars * 2) << c.name;
        for (QQuickItem* child : window->contentItem()->childItems())
            delete child;
    }
}

// While running the bars move at the frame clock, without a repaint asked
// from outside.
TEST_F(WaveformPicture, ARunningStripMovesByItself) {
    WaveformView* view = show(true);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isTicking());
    const QImage first = grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return grab() != first; }, 5000));
}

} // namespace
