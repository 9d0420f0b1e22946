/*
 * Shows one source strip with its effects panel and checks that its controls write to plain values
 * held by the test. show() wraps gain, effects and direct mute in bindings: a control writes
 * through the setter, which stores the value and tells the strip to refresh, and the strip reads
 * it back through the getter. Values set before show() are the state the strip opens with. The
 * last test loads the level meter alone and samples its colours from a grabbed image.
 */
#include "PanelFixture.h"
#include "platform/UserDefaults.h"
#include "ui/panel/SourceStripModel.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace velmora {
namespace {

// One strip and its effects panel over plain values standing in for the
// engine's state, as the view draws and drives them.
class StripViewTest : public testing::PanelFixture {
protected:
    void show(const AudioSource& source) {
        SourceStripModel::Inputs in;
        in.source = source;
        // The setters use the strip pointer, which is null until the model's constructor has
        // returned, so they must not be called while it is being built.
        in.gain = ViewBinding<float>{[this] { return gain; },
                                     [this](float g) {
                                         // Stored before the refresh, so that whatever reads the
                                         // getter during it finds the new value.
                                         gain = g;
                                         strip->refreshGain();
                                     }};
        in.fx = ViewBinding<FXParams>{[this] { return fx; },
                                      [this](FXParams f) {
                                          fx = f;
                                          strip->refreshFX();
                                      }};
        in.directMute = ViewBinding<bool>{[this] { return direct; },
                                          [this](bool d) {
                                              direct = d;
                                              strip->refreshDirectMute();
                                          }};
        in.onRemove = [this] { ++removed; };
        strip = std::make_unique<SourceStripModel>(in, defaults);
        window->resize(300, 420);
        load(R"(
            import QtQuick
            import Velmora.Ui
            import Velmora.Panel
            Rectangle {
                required property var model
                width: 300; height: 420
                color: Theme.sand
                SourceStrip {
                    x: 14; y: 10; width: 272
                    strip: model
                    label: Component { Text { text: "Zoom" } }
                }
            }
        )",
             {{"model", QVariant::fromValue<QObject*>(strip.get())}});
    }

    // Declared before the defaults, whose path is made from it, and so removed after them.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    // A linear factor, not decibels: 20 * log10(0.5) is about -6.02, which the strip's label shows
    // as 6 dB below zero.
    float gain = 0.5f;
    FXParams fx;
    bool direct = false;
    int removed = 0;
    std::unique_ptr<SourceStripModel> strip;
};

TEST_F(StripViewTest, IconMutesAndTheFaderFollowsThePointer) {
    show(AudioSource::app(42, "Zoom", "us.zoom"));
    EXPECT_EQ(textOf("stripFaderLabel"), QString::fromUtf8("\u22126 dB"));
    tap(find("stripMute"));
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(textOf("stripFaderLabel"), QString::fromUtf8("\u2212\u221E"));
    tap(find("stripMute"));
    // While muted the gain itself is 0, so the level to return to has to be remembered elsewhere.
    EXPECT_EQ(gain, 0.5f);

    QQuickItem* slider = find("stripFaderSlider");
    // The drag ends 40 points past the slider's edge and must stop at its maximum: a gain of
    // 10^0.3, about 1.995, which is 20 * 0.3 = 6 dB.
    drag(slider, {slider->width() / 2, 9}, {slider->width() + 40, 9});
    EXPECT_NEAR(gain, std::pow(10.0f, 0.3f), 1e-4f) << "dragged to the right end: +6 dB";
    drag(slider, {10, 9}, {-50, 9});
    // The left end is true silence, exactly 0, and not just a very small gain.
    EXPECT_EQ(gain, 0.0f);

    tap(find("stripDirectMute"));
    EXPECT_TRUE(direct);
    tap(find("stripRemove"));
    EXPECT_EQ(removed, 1);
}

TEST_F(StripViewTest, DeviceStripHasNoDirectMute) {
    show(AudioSource::device(3, "Micro USB"));
    EXPECT_FALSE(find("stripDirectMute")->isVisible());
    EXPECT_TRUE(find("stripFX")->isVisible());
    EXPECT_EQ(find("stripSymbol")->property("name").toString(), "mic");
}

TEST_F(StripViewTest, EffectsPanelEditsTheRecordThroughItsControls) {
    show(AudioSource::app(42, "Zoom", "us.zoom"));
    // The sections do not exist until the panel is opened, so the lookup itself finds nothing,
    // whereas a closed section's controls exist but are hidden.
    EXPECT_EQ(find("fxSection_lowcut"), nullptr) << "closed until the button is clicked";
    tap(find("stripFX"));
    settle();
    EXPECT_EQ(textOf("fxSummary_gain"), "Auto");
    EXPECT_FALSE(find("fxReset")->isVisible());

    tap(find("fxSection_lowcut"));
    settle();
    tap(find("fxSegment_lowcut_2"));
    EXPECT_EQ(fx.lowcut, 2);
    tap(find("fxSection_reverb"));
    settle();
    EXPECT_FALSE(find("fxSegment_lowcut_0")->isVisible()) << "opening reverb closed low cut";
    tap(find("fxSegment_reverb_1"));
    EXPECT_EQ(fx.reverbChar, 1);
    // Choosing a reverb character does not turn the reverb on, so the summary still reads Off.
    EXPECT_EQ(textOf("fxSummary_reverb"), "Off");

    tap(find("fxSection_tilt"));
    settle();
    QQuickItem* tilt = find("fxTiltSlider");
    drag(tilt, {tilt->width() / 2, 8}, {tilt->width() + 20, 8});
    EXPECT_EQ(fx.tilt, 1.0f);
    tap(find("fxSection_tilt"));
    settle();
    // The full right end, 1.0, reads as +100 % once the section is closed again.
    EXPECT_EQ(textOf("fxSummary_tilt"), "+100 %");

    tap(find("fxSwitch_denoise"));
    EXPECT_TRUE(fx.denoise);
    tap(find("fxSection_gain"));
    settle();
    // The manual gain slider is offered only while automatic gain is off, so the switch must come
    // first.
    EXPECT_FALSE(find("fxGainSlider")->isVisible());
    tap(find("fxSwitch_autoGain"));
    EXPECT_FALSE(fx.autoGain);
    EXPECT_TRUE(find("fxGainSlider")->isVisible());

    settle();
    screenshot("strip-effects");
    // By now low cut, reverb character, tilt, noise reduction and automatic gain have all been
    // changed, so one reset has to bring back every one of them.
    tap(find("fxReset"));
    EXPECT_TRUE(fx.isNeutral());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find("fxReset")->isVisible(); }, 5000));
}

TEST_F(StripViewTest, EffectsPanelAndItsResetRowCloseWithTheEaseOutTheyOpenWith) {
    // Set before show(), so that the effects are not neutral and the reset row is there when the
    // panel opens.
    fx.denoise = true;
    show(AudioSource::app(42, "Zoom", "us.zoom"));
    tap(find("stripFX"));
    QQuickItem* effects = find("stripEffects");
    QQuickItem* resetRow = find("fxResetRow");
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(resetRow, nullptr);
    // Waits until the panel is fully opaque, so that what follows is a closing fade and not the
    // end of the opening one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return effects->opacity() == 1.0; }, 5000));

    click(find("fxReset"));
    EXPECT_TRUE(resetRow->isVisible()) << "fades out rather than vanishing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !resetRow->isVisible(); }, 5000));

    click(find("stripFX"));
    // The same item must still be there right after the click; later the lookup returns null,
    // which shows that it is removed and not just hidden.
    EXPECT_EQ(find("stripEffects"), effects) << "fades out rather than vanishing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("stripEffects") == nullptr; }, 5000));
}

TEST_F(StripViewTest, TheMeterRunsFromBrightGreenToBrightRed) {
    window->resize(100, 20);
    load(R"(
        import QtQuick
        import Velmora.Panel
        MiniVU { x: 10; y: 5; width: 54; height: 6; level: 1.0 }
    )");
    // The fill takes time to reach the full 54 points, and an earlier grab could miss its right
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("miniVUFill")->width() == 54; }, 5000));
    settle();
    const QImage image = window->grabWindow();
    const qreal dpr = image.devicePixelRatio();
    // Sampled 8 points into the meter, at mid-height (5 + 6 / 2 = 8). The grabbed image is in
    // device pixels: at a ratio of 2, the point (18, 8) is pixel (36, 16).
    const QColor left = image.pixelColor((QPointF(10 + 8, 8) * dpr).toPoint());
    const QColor right = image.pixelColor((QPointF(10 + 52, 8) * dpr).toPoint());
    EXPECT_NEAR(left.red(), 0x34, 12);
    EXPECT_NEAR(left.green(), 0xC7, 12);
    EXPECT_NEAR(left.blue(), 0x59, 12);
    EXPECT_GT(right.red(), 0xE0);
    EXPECT_LT(right.green(), 0x70);
}

} // namespace
} // namespace velmora
