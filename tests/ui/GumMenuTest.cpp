/*
 * Shows a menu model in its QML view and checks how rows expand, run their actions and ask to be
 * closed. show() fills the model and loads the view, clicks go to rows found by their index, and
 * the results land in two places: the list of actions that ran and a spy on the model's request to
 * dismiss. Nothing here obeys that request, so the view stays up and a test can go on clicking
 * after it. Row indices count what is shown at the moment, so expanding or collapsing an item
 * shifts the rows below it.
 */
#include "QuickFixture.h"
#include "ui/kit/GumMenuModel.h"
#include "ui/kit/Theme.h"

#include <QQmlProperty>
#include <QSignalSpy>

using velmora::GumMenuItem;
using velmora::GumMenuModel;
using velmora::Theme;

namespace {

// Without a second argument the item has an empty action, which suits parents and rows that are
// only looked at.
GumMenuItem action(const QString& title, std::function<void()> run = {}) {
    GumMenuItem item;
    item.title = title;
    item.action = std::move(run);
    return item;
}

struct GumMenuTest : velmora::testing::QuickFixture {
    // Must stay declared before the spy, which connects to it while the members are being
    // initialised in order.
    GumMenuModel menu;
    QSignalSpy dismissed{&menu, &GumMenuModel::dismissRequested};
    QStringList ran;
    QQuickItem* view = nullptr;

    // The items are set before the view is loaded, so its first layout already has them.
    void show(const QList<GumMenuItem>& items) {
        menu.setItems(items);
        view = load(R"(
            import QtQuick
            import Velmora.Ui
            GumMenuView { }
        )",
                    {{"menu", QVariant::fromValue(&menu)}});
    }
    // Finds action rows only: separators and headers share the numbering but have object names of
    // their own.
    QQuickItem* row(int index) { return find("gumMenuRow" + QString::number(index)); }
    // The text is captured by value, so the returned function does not depend on the caller's
    // string.
    std::function<void()> record(const QString& what) {
        return [this, what] { ran.append(what); };
    }
    // A row without a title gives an empty string, so the comparison fails instead of following a
    // null pointer.
    QString titleOf(int index) {
        QQuickItem* title = velmora::testing::findItem(row(index), "title");
        return title ? title->property("text").toString() : QString();
    }
};

TEST_F(GumMenuTest, AnItemWithChildrenExpandsInPlaceAndStaysOpen) {
    GumMenuItem device = action("Interface");
    // The separator counts as a row, so expanding this item adds three.
    device.children = {action("Entrées 1-2", record("pair")), GumMenuItem::separator(),
                       action("Entrée 1", record("single"))};
    GumMenuItem other = action("Autre");
    other.children = {action("Sous-entrée")};
    show({action("Premier"), device, other});

    EXPECT_EQ(menu.rowCount(), 3);
    click(row(1));
    EXPECT_EQ(dismissed.count(), 0);
    EXPECT_TRUE(ran.isEmpty());
    // 3 + 3 rows: the children take 2 to 4 and "Autre" moves from 2 to 5.
    ASSERT_EQ(menu.rowCount(), 6);
    EXPECT_EQ(titleOf(2), "Entrées 1-2");
    EXPECT_NE(find("gumMenuSeparator3"), nullptr);
    EXPECT_EQ(titleOf(5), "Autre");
    EXPECT_EQ(velmora::testing::findItem(row(1), "chevron")->property("name"), "chevron.down");
    // Children are indented by 16 points.
    const auto titleX = [&](int i) {
        QQuickItem* title = velmora::testing::findItem(row(i), "title");
        return title->mapToScene({0, 0}).x();
    };
    EXPECT_DOUBLE_EQ(titleX(2) - titleX(0), 16);

    click(row(5)); // several items can be expanded at once
    EXPECT_EQ(menu.rowCount(), 7);
    EXPECT_EQ(titleOf(6), "Sous-entrée");

    click(row(1)); // collapsing
    // 7 − 3 rows: "Autre" is back at 2 and stays expanded, with its child at 3.
    EXPECT_EQ(menu.rowCount(), 4);
    EXPECT_EQ(titleOf(2), "Autre");
    EXPECT_EQ(velmora::testing::findItem(row(1), "chevron")->property("name"), "chevron.right");
    EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(GumMenuTest, ChoosingAChildRunsItsActionAndClosesTheMenu) {
    // The parent has an action of its own, which must not run: with children present, a click only
    // expands.
    GumMenuItem device = action("Interface", record("parent"));
    device.children = {action("Entrées 3-4", record("pair 3-4"))};
    show({device});
    click(row(0));
    // After the expansion, row 1 is the child.
    click(row(1));
    EXPECT_EQ(ran, QStringList{"pair 3-4"});
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(GumMenuTest, ChildrenOfChildrenAreNotShown) {
    GumMenuItem inner = action("Niveau deux");
    inner.children = {action("Niveau trois")};
    GumMenuItem outer = action("Niveau un");
    outer.children = {inner};
    show({outer});
    click(row(0));
    ASSERT_EQ(menu.rowCount(), 2);
    // This row has children but is a child itself, so the click neither expands it nor dismisses
    // the menu.
    click(row(1));
    EXPECT_EQ(menu.rowCount(), 2);
    EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(GumMenuTest, TheDeleteButtonRunsOnlyTheDeleteThenCloses) {
    GumMenuItem preset = action("Podcast", record("apply"));
    preset.onDelete = record("delete");
    show({preset, action("Sans suppression")});
    // isVisible() is also false when a parent is hidden, so the row is checked first to give the
    // next line its meaning.
    EXPECT_TRUE(find("gumMenuRow1")->isVisible());
    EXPECT_FALSE(velmora::testing::findItem(row(1), "gumMenuDelete")->isVisible());

    click(velmora::testing::findItem(row(0), "gumMenuDelete"));
    // The click on the button must not reach the row beneath, or "apply" would be recorded too.
    EXPECT_EQ(ran, QStringList{"delete"});
    EXPECT_EQ(dismissed.count(), 1);

    // The row still answers because the dismiss request closes nothing here; the count goes from 1
    // to 2.
    click(row(0));
    EXPECT_EQ(ran, (QStringList{"delete", "apply"}));
    EXPECT_EQ(dismissed.count(), 2);
}

TEST_F(GumMenuTest, ADisabledRowIsGreyedHasNoHoverAndIgnoresClicks) {
    GumMenuItem save = action("Enregistrer le setup actuel…", record("save"));
    save.enabled = false;
    // Gives the disabled row a delete button to try as well, since greying the row must switch off
    // both.
    save.onDelete = record("delete");
    show({action("Actif"), save});

    QQuickItem* title = velmora::testing::findItem(row(1), "title");
    EXPECT_EQ(title->property("color").value<QColor>(), Theme::instance().ink40());
    EXPECT_EQ(velmora::testing::findItem(row(0), "title")->property("color").value<QColor>(),
              Theme::instance().ink());
    hover(row(1));
    EXPECT_FALSE(row(1)->property("hovering").toBool());
    // Hovering the enabled row shows that the simulated hover works, so the negative result above
    // means something.
    hover(row(0));
    EXPECT_TRUE(row(0)->property("hovering").toBool());

    click(row(1));
    click(velmora::testing::findItem(row(1), "gumMenuDelete"));
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(dismissed.count(), 0);
}

TEST_F(GumMenuTest, RowsShowCheckMarksIconsAndThePlayingDot) {
    // One row carries the check mark, the dot and a named symbol, the other only an image, so each
    // mark is seen both on and off.
    GumMenuItem checked = action("Coché");
    checked.checked = true;
    checked.playing = true;
    checked.symbol = "mic";
    GumMenuItem plain = action("Simple");
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    plain.icon = icon;
    show({GumMenuItem::header("Applications ouvertes"), checked, plain});

    // The view shows headers in capitals, while the item keeps its title as written.
    EXPECT_EQ(find("gumMenuHeader0")->property("text"), "APPLICATIONS OUVERTES");
    click(find("gumMenuHeader0"));
    EXPECT_EQ(dismissed.count(), 0) << "headers are not clickable";

    using velmora::testing::findItem;
    EXPECT_EQ(findItem(row(1), "checkmark")->opacity(), 1.0);
    EXPECT_EQ(findItem(row(2), "checkmark")->opacity(), 0.0);
    EXPECT_TRUE(findItem(row(1), "playingDot")->isVisible());
    EXPECT_FALSE(findItem(row(2), "playingDot")->isVisible());
    // The titles line up whether checked or not, and with or without icon kind.
    EXPECT_EQ(findItem(row(1), "title")->mapToScene({0, 0}).x(),
              findItem(row(2), "title")->mapToScene({0, 0}).x());
}

TEST_F(GumMenuTest, AVeryLongTitleIsShortenedInTheMiddle) {
    show({action("Une application au nom vraiment très long qui ne tient pas dans le menu — "
                 "fin du nom")});
    QQuickItem* title = velmora::testing::findItem(row(0), "title");
    EXPECT_TRUE(title->property("truncated").toBool());
    // Shortening in the middle keeps the end of the name readable, where similar names may differ.
    EXPECT_EQ(title->property("elide").toInt(), Qt::ElideMiddle);
    EXPECT_LE(view->width(), 340);
}

TEST_F(GumMenuTest, ShortMenusFitTheirRowsAndLongOnesScrollAt380) {
    show({action("Un"), action("Deux")});
    EXPECT_GE(view->width(), 230);
    const double shortHeight = view->height();
    EXPECT_LT(shortHeight, 100);
    // Equal heights mean that nothing is left to scroll.
    EXPECT_DOUBLE_EQ(shortHeight, view->property("contentHeight").toDouble());
    // The first view goes before show() loads another one on the same model.
    delete view;

    bool chose = false;
    QList<GumMenuItem> many;
    for (int i = 0; i < 40; ++i)
        many.append(action("Ligne " + QString::number(i)));
    // Only the last row gets an action, so the flag proves that this very row was reached.
    many.last().action = [&] { chose = true; };
    show(many);
    EXPECT_DOUBLE_EQ(view->height(), 380);
    EXPECT_GT(view->property("contentHeight").toDouble(), 380);
    // Scrolled to the end, the last row can be chosen.
    view->setProperty("contentY", view->property("contentHeight").toDouble() - 380);
    // Lets the view settle at the new scroll position before row 39 is looked up and clicked.
    QCoreApplication::processEvents();
    click(row(39));
    EXPECT_TRUE(chose);
}

TEST_F(GumMenuTest, AnActionMayRebuildTheMenuItCameFrom) {
    // The action replaces the list it was started from while it is still running. The model must
    // not depend on the old item after the call, and must still ask to be dismissed exactly once.
    show({action("Reconstruire", [this] { menu.setItems({action("Nouveau")}); })});
    click(row(0));
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(titleOf(0), "Nouveau");
}

} // namespace
