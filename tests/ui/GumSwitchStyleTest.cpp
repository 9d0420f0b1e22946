/*
 * Checks a switch whose value belongs to somebody else: a click only asks for a change, and the
 * thumb slides once the bound value has followed. Time comes from a hand-moved clock, so positions
 * partway through the slide can be tested exactly when wanted. Each test loads a switch, changes
 * its value by click or property, advances the clock and reads the position, where 0 is off and 1
 * is on.
 */
#include "ui/kit/GumSwitchStyle.h"

#include "ManualAnimationClock.h"
#include "QuickFixture.h"

#include <QSignalSpy>
#include <QTest>

using velmora::GumSwitchStyle;

namespace {

struct GumSwitchStyleTest : velmora::testing::QuickFixture {
    // A switch bound to a value it does not own, as every use is.
    GumSwitchStyle* load(int w, int h) {
        // The base class is named because this load() hides its namesake. The toggled handler
        // writes the request to the root's value, and the binding on checked brings it back to the
        // switch.
        QQuickItem* root = QuickFixture::load(R"(
            import QtQuick
            import Velmora.Ui
            Item {
                property bool value: false
                width: 100; height: 60
                GumSwitchStyle {
                    objectName: "switch"
                    x: 10; y: 10
                    width: )" + QByteArray::number(w) +
                                              "; height: " + QByteArray::number(h) +
                                              R"(
                    checked: parent.value
                    onToggled: requested => parent.value = requested
                }
            })");
        // Qualified because the local variable hides the member.
        this->root = root;
        return qobject_cast<GumSwitchStyle*>(find("switch"));
    }
    QQuickItem* root = nullptr;
    // Takes over the animations for the whole test; as a derived member it is destroyed before the
    // base fixture.
    velmora::testing::ManualAnimationClock clock;
};

TEST_F(GumSwitchStyleTest, ThumbIsInsetByTwoAndAHalfOnEverySide) {
    struct Case {
        int w, h;
        double diameter;
    };
    // The diameter is the height less 2.5 at top and bottom: 20 − 5 = 15. When on, the thumb of
    // the first case starts at 34 − 2.5 − 15 = 16.5.
    for (const Case c : {Case{34, 20, 15}, Case{38, 23, 18}, Case{44, 26, 21}}) {
        GumSwitchStyle* sw = load(c.w, c.h);
        ASSERT_NE(sw, nullptr);
        EXPECT_DOUBLE_EQ(sw->thumbDiameter(), c.diameter);
        EXPECT_EQ(sw->thumbRect(), QRectF(2.5, 2.5, c.diameter, c.diameter)) << "off: leading end";
        root->setProperty("value", true);
        // Longer than the 220 ms slide, so the thumb has arrived.
        clock.advanceMs(300);
        EXPECT_EQ(sw->position(), 1.0);
        EXPECT_EQ(sw->thumbRect(), QRectF(c.w - 2.5 - c.diameter, 2.5, c.diameter, c.diameter))
            << "on: trailing end";
        delete root;
    }
}

TEST_F(GumSwitchStyleTest, AClickTogglesTheBoundValueAndTheThumbSlidesOver220ms) {
    GumSwitchStyle* sw = load(44, 26);
    QSignalSpy toggled(sw, &GumSwitchStyle::toggled);
    click(sw);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_TRUE(root->property("value").toBool());
    EXPECT_TRUE(sw->checked());

    clock.advanceMs(110);
    // The wide bounds leave the easing curve free.
    EXPECT_GT(sw->position(), 0.2) << "halfway through, the thumb is moving";
    EXPECT_LT(sw->position(), 0.8);
    // This makes 210 ms in all, and the next step 230, so the end is bracketed.
    clock.advanceMs(100);
    EXPECT_LT(sw->position(), 1.0) << "not before 220 ms";
    clock.advanceMs(20);
    EXPECT_DOUBLE_EQ(sw->position(), 1.0);

    click(sw);
    EXPECT_FALSE(root->property("value").toBool());
    clock.advanceMs(300);
    EXPECT_EQ(sw->position(), 0.0);
}

TEST_F(GumSwitchStyleTest, ToggledAgainMidwayTheThumbReversesFromWhereItIs) {
    GumSwitchStyle* sw = load(44, 26);
    click(sw);
    clock.advanceMs(110);

    // Negative until the second toggle, so positions are collected only from the reversal on. The
    // handlers are connected after the first click and miss its change.
    double reached = -1;
    QList<double> after;
    QObject::connect(sw, &GumSwitchStyle::checkedChanged, [&] { reached = sw->position(); });
    QObject::connect(sw, &GumSwitchStyle::positionChanged, [&] {
        if (reached >= 0) after.append(sw->position());
    });
    click(sw);
    ASSERT_GT(reached, 0.1);
    ASSERT_LT(reached, 0.95);
    clock.advanceMs(300);
    EXPECT_EQ(sw->position(), 0.0);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_LE(after.first(), reached) << "no jump to the far end";
    // A thumb that dropped straight to 0 would pass the check above but fail here.
    EXPECT_GT(after.first(), reached - 0.2);
    // Once reversed, the thumb may pause but never turn back.
    for (int i = 1; i < after.size(); ++i)
        EXPECT_LE(after[i], after[i - 1]);
}

TEST_F(GumSwitchStyleTest, AnOwnerThatKeepsItsStateKeepsTheSwitchWhereItIs) {
    // The engine switch shows the engine's state, not the requested one.
    QQuickItem* item = QuickFixture::load(R"(
        import QtQuick
        import Velmora.Ui
        GumSwitchStyle { width: 44; height: 26; checked: false }
    )");
    auto* sw = qobject_cast<GumSwitchStyle*>(item);
    QSignalSpy toggled(sw, &GumSwitchStyle::toggled);
    // With checked fixed to false and no handler, the request is emitted and nobody grants it.
    click(sw);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_FALSE(sw->checked());
    EXPECT_DOUBLE_EQ(sw->position(), 0.0);
}

} // namespace
