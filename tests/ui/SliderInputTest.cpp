/*
 * Sends mouse events to a window holding a fader and a bipolar slider and checks the values they
 * signal. Positions are given in a slider's own coordinates and turned into window coordinates by
 * at(). Most events go through QTest, while send() sets the timestamps itself where the time
 * between clicks matters. With the thumb's centre running from 8 to 108, a fader position x stands
 * for (x - 8) / 100, held between 0 and 1.
 */
#include "ui/panel/BipolarSlider.h"
#include "ui/panel/FaderSlider.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace velmora {
namespace {

// The sliders under real pointer events: a window holding one slider 116
// points wide (a 16-point thumb runs its centre from 8 to 108).
class SliderInputTest : public ::testing::Test {
protected:
    SliderInputTest() {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        window.resize(200, 60);
        fader.setParentItem(window.contentItem());
        fader.setSize({116, 18});
        fader.setThumbSize(16);
        bipolar.setParentItem(window.contentItem());
        // Placed below the fader, which is 18 high, so that a click meant for one slider cannot
        // land on the other.
        bipolar.setY(30);
        bipolar.setSize({116, 16});
        bipolar.setThumbSize(16);
        bipolar.setRange(12);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QPoint at(QQuickItem& item, qreal x) const {
        return item.mapToScene({x, item.height() / 2}).toPoint();
    }

    // A pointer event at a chosen time, for sequences QTest cannot time.
    void send(QEvent::Type type, QPoint position, quint64 timestamp) {
        // The buttons still held after the event: none once released, the left one during a press
        // or a move. The changed button differs, since a move changes none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, position, window.mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(&window, &event);
    }

    // Declared before the sliders, so that they are destroyed first, while the window whose
    // content item holds them still exists.
    QQuickWindow window;
    FaderSlider fader;
    BipolarSlider bipolar;
};

TEST_F(SliderInputTest, APlainClickAndADragFollowThePointer) {
    QSignalSpy moved(&fader, &FaderSlider::moved);
    // The three positions give (58 - 8) / 100 = 0.5, then 1.0, then 2.92, which is held at 1.0.
    // The release at the last position signals nothing more, so the count is 3.
    QTest::mousePress(&window, Qt::LeftButton, {}, at(fader, 58));
    QTest::mouseMove(&window, at(fader, 108));
    QTest::mouseMove(&window, at(fader, 300));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(fader, 300));
    ASSERT_EQ(moved.count(), 3);
    EXPECT_DOUBLE_EQ(moved[0][0].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(moved[1][0].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(moved[2][0].toDouble(), 1.0) << "held at the end of the track";
}

TEST_F(SliderInputTest, DoubleClickResetsAndTheRestOfThatDragIsIgnored) {
    QSignalSpy moved(&fader, &FaderSlider::moved);
    QSignalSpy reset(&fader, &FaderSlider::resetRequested);
    send(QEvent::MouseButtonPress, at(fader, 30), 10000);
    send(QEvent::MouseButtonRelease, at(fader, 30), 10050);
    // This press comes 100 ms after the first, at the same place, and so counts as a double click.
    // The move to 90 that follows must not undo the reset.
    send(QEvent::MouseButtonPress, at(fader, 30), 10100);
    send(QEvent::MouseMove, at(fader, 90), 10150);
    send(QEvent::MouseButtonRelease, at(fader, 90), 10200);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(moved.count(), 1) << "only the first click moved the thumb";

    // Almost ten seconds later, far too late to join the earlier clicks, so this is a plain click
    // again.
    send(QEvent::MouseButtonPress, at(fader, 58), 20000);
    send(QEvent::MouseButtonRelease, at(fader, 58), 20050);
    EXPECT_EQ(moved.count(), 2) << "the next drag works again";
    EXPECT_EQ(reset.count(), 1);
}

TEST_F(SliderInputTest, AltClickResets) {
    QSignalSpy reset(&fader, &FaderSlider::resetRequested);
    QSignalSpy moved(&fader, &FaderSlider::moved);
    QTest::mousePress(&window, Qt::LeftButton, Qt::AltModifier, at(fader, 20));
    // The pointer moves with the button still down, yet a drag begun with Alt must not move the
    // thumb.
    QTest::mouseMove(&window, at(fader, 80));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::AltModifier, at(fader, 80));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(SliderInputTest, BipolarSnapsToCentreAndResetsToZero) {
    QSignalSpy edited(&bipolar, &BipolarSlider::edited);
    QTest::mousePress(&window, Qt::LeftButton, {}, at(bipolar, 108));
    // The centre is at 58 and 50 points cover 12 dB, so 59 stands for 1 / 50 * 12 = 0.24 dB.
    QTest::mouseMove(&window, at(bipolar, 59));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(bipolar, 59));
    ASSERT_EQ(edited.count(), 2);
    EXPECT_DOUBLE_EQ(edited[0][0].toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(edited[1][0].toDouble(), 0.0) << "0.24 dB from the centre snaps to it";

    // Position 20 would stand for (20 - 58) / 50 * 12 = -9.12 dB, so a last value of 0 can only
    // come from the reset. The delay keeps this double click apart from the click before it.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, at(bipolar, 20), 1000);
    EXPECT_DOUBLE_EQ(edited.last()[0].toDouble(), 0.0);
}

} // namespace
} // namespace velmora
