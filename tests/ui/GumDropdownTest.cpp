/*
 * Loads a dropdown from QML and checks what its owner sees: the label, the open state, the tag
 * picked and where the popup lands. Each test calls show() with an option list and a current tag,
 * then reads the label or acts through clicks, a key press or a window move. A choice arrives as
 * the picked signal, and the test plays the owner by writing the new value back. The model's state
 * changes at once on a click, while the popup's disappearance has to be waited for.
 */
#include "QuickFixture.h"
#include "ui/kit/GumDropdownModel.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

using velmora::GumDropdownModel;

namespace {

struct GumDropdownTest : velmora::testing::QuickFixture {
    // The root Item of the loaded QML, not the control itself, which is reached through the root's
    // alias property of the same name.
    QQuickItem* dropdown = nullptr;
    // Made anew by each show(), because each load brings a new control to listen to.
    std::unique_ptr<QSignalSpy> pickedSpy;

    // The options are pasted into the QML source, so they must be a valid array literal; the
    // current tag goes in as a property value and needs no quoting.
    void show(const QByteArray& options, const QString& current) {
        dropdown = load(R"(
            import QtQuick
            import Velmora.Ui
            Item {
                property alias dropdown: box
                property string value
                width: 400; height: 400
                GumDropdown {
                    id: box
                    x: 100; y: 20
                    options: )" +
                            options + R"(
                    current: parent.value
                }
            })",
                        {{"value", current}});
        // The control is held as a plain QQuickItem, so the signal has to be named by its string
        // signature.
        pickedSpy = std::make_unique<QSignalSpy>(
            dropdown->property("dropdown").value<QQuickItem*>(), SIGNAL(picked(QString)));
    }
    GumDropdownModel* model() {
        return dropdown->property("dropdown")
            .value<QQuickItem*>()
            ->property("model")
            .value<GumDropdownModel*>();
    }
    QString label() { return find("gumDropdownLabel")->property("text").toString(); }
    QQuickItem* row(int i) { return find("gumMenuRow" + QString::number(i)); }
    // The first row stands for the whole menu, so this can only turn true when there is at least
    // one option.
    bool popoverShown() {
        QQuickItem* menu = row(0);
        return menu && menu->isVisible();
    }

    // One entry per emission, in order and with duplicates kept, so comparing the list also proves
    // how often the signal fired.
    QStringList picked() const {
        QStringList tags;
        for (const QList<QVariant>& args : *pickedSpy)
            tags.append(args.first().toString());
        return tags;
    }
};

const QByteArray kAppearance =
    R"([{tag: "auto", label: "Auto"}, {tag: "light", label: "Clair"}, {tag: "dark", label: "Sombre"}])";

TEST_F(GumDropdownTest, ShowsTheLabelOfTheCurrentTagElseTheFirstElseNothing) {
    struct Case {
        QByteArray options;
        const char* current;
        const char* label;
    };
    // An unknown or empty tag falls back to the first label, and of two options sharing a tag the
    // first wins.
    const Case cases[] = {
        {kAppearance, "light", "Clair"},
        {kAppearance, "dark", "Sombre"},
        {kAppearance, "nope", "Auto"},
        {kAppearance, "", "Auto"},
        {R"([{tag: "a", label: "Premier"}, {tag: "a", label: "Second"}])", "a", "Premier"},
        {"[]", "light", ""},
    };
    for (const Case& c : cases) {
        show(c.options, c.current);
        EXPECT_EQ(label(), c.label) << c.options.constData() << " / " << c.current;
        // Removes this control before the next case loads its own.
        delete dropdown;
    }
}

TEST_F(GumDropdownTest, ChoosingAnOptionPicksItsTagAndCloses) {
    show(kAppearance, "auto");
    EXPECT_FALSE(popoverShown());
    click(find("gumDropdownButton"));
    ASSERT_TRUE(popoverShown());
    EXPECT_TRUE(model()->isOpen());
    // The check mark is read by its opacity, not its visibility.
    EXPECT_EQ(velmora::testing::findItem(row(0), "checkmark")->opacity(), 1.0);
    EXPECT_EQ(velmora::testing::findItem(row(2), "checkmark")->opacity(), 0.0);

    click(row(2));
    EXPECT_EQ(picked(), QStringList{"dark"});
    EXPECT_FALSE(model()->isOpen());
    // qWaitFor keeps processing events and returns as soon as the condition holds; the 10 seconds
    // are only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popoverShown(); }, 10000));
    // The owner stores the tag; the label follows the current value.
    dropdown->setProperty("value", "dark");
    EXPECT_EQ(label(), "Sombre");
}

// The label falls back to the first option for an unknown tag, but the check marks must not, or
// the menu would claim a choice nobody made.
TEST_F(GumDropdownTest, WithNoMatchingTagNoOptionIsChecked) {
    show(kAppearance, "sepia");
    click(find("gumDropdownButton"));
    ASSERT_TRUE(popoverShown());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(velmora::testing::findItem(row(i), "checkmark")->opacity(), 0.0) << i;
}

TEST_F(GumDropdownTest, TheButtonAndAClickElsewhereBothClose) {
    show(kAppearance, "auto");
    click(find("gumDropdownButton"));
    ASSERT_TRUE(popoverShown());
    // A press on the button while the menu is open must leave it closed, not close it and open it
    // again.
    click(find("gumDropdownButton"));
    EXPECT_FALSE(model()->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popoverShown(); }, 10000));

    click(find("gumDropdownButton"));
    ASSERT_TRUE(popoverShown());
    // This point is at the lower left of the 400 × 400 scene, away from the control at x 100, y
    // 20.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(20, 380));
    EXPECT_FALSE(model()->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popoverShown(); }, 10000));
    // Covers both closings above: neither may count as a choice.
    EXPECT_TRUE(picked().isEmpty());

    click(find("gumDropdownButton"));
    EXPECT_TRUE(popoverShown()) << "it opens again after closing from outside";
}

TEST_F(GumDropdownTest, OpensInAWindowOfItsOwnAboveNearTheBottomAndScrollsWhenLonger) {
    // Builds options t0 to t29. The comma left before the closing bracket is allowed in a
    // JavaScript array literal and adds no element.
    QByteArray thirty = "[";
    for (int i = 0; i < 30; ++i)
        thirty += QByteArray(R"({tag: "t)") + QByteArray::number(i) + R"(", label: "Option )" +
                  QByteArray::number(i) + R"("},)";
    thirty += "]";
    struct Case {
        const char* what;
        QByteArray options;
        // Distance from the bottom edge, or nullopt for the middle.
        std::optional<int> fromBottom;
        bool above;
        bool scrolls;
    };
    const Case cases[] = {
        {"short, near the bottom", kAppearance, 30, true, false},
        {"short, in the middle", kAppearance, std::nullopt, false, false},
        {"long, near the bottom: 380 high", thirty, 30, true, true},
        {"long, in the middle: as high as the room below", thirty, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        show(c.options, "auto");
        QQuickItem* button = find("gumDropdownButton");
        // The button has to be in place before the click, since the popup is positioned for it on
        // opening.
        placeControl(button, c.fromBottom);
        click(button);
        QQuickWindow* popup = shownPopup();
        expectPlacedFor(button, popup, c.above, c.scrolls, c.what);
        // Only above the button is the height a fixed 380; below, it depends on the room there.
        if (c.scrolls && c.above) {
            QQuickItem* menu = velmora::testing::findItem(popup->contentItem(), "gumPopoverMenu");
            EXPECT_EQ(menu->height(), 380) << c.what;
        }
        delete dropdown;
        // The popup is a window of its own, so it must go when its control is deleted; one left
        // behind could be taken for the next case's popup.
        EXPECT_TRUE(QTest::qWaitFor([] { return velmora::testing::shownPopups().isEmpty(); }, 20000))
            << c.what << ": gone with its control";
    }
}

TEST_F(GumDropdownTest, EscapeOrMovingItsWindowClosesTheMenu) {
    // Both act on the window that holds the control, not on the popup.
    const std::function<void(QQuickWindow*)> closers[] = {
        [](QQuickWindow* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](QQuickWindow* w) { w->setPosition(w->position() + QPoint(30, 20)); },
    };
    for (const auto& close : closers) {
        show(kAppearance, "auto");
        click(find("gumDropdownButton"));
        ASSERT_TRUE(popoverShown());
        close(window.get());
        // A window move may be reported through the window system later, so even the model's state
        // is waited for here.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model()->isOpen() && !popoverShown(); }, 10000));
        EXPECT_TRUE(picked().isEmpty());
        delete dropdown;
    }
}

} // namespace
