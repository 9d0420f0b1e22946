/*
 * Draws a gallery of the shared controls and saves it in light and dark, each time with the
 * appearance dropdown closed and then open. The test fills the menu model, loads the gallery with
 * a pointer to it, and then switches the theme on the live window instead of loading again. Before
 * a grab it waits for animations to end, so that a picture does not catch a control halfway. The
 * theme is shared by the whole process and is put back to light after the test.
 */
#include "AnimationWatch.h"
#include "QuickFixture.h"
#include "ui/kit/GumMenuModel.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QTest>

using velmora::GumMenuItem;
using velmora::GumMenuModel;
using velmora::Theme;

namespace {

// The shared controls in both appearances, written to the build folder for
// a person to look at; nothing is compared pixel by pixel.
struct ScreenshotTest : velmora::testing::QuickFixture {
    velmora::testing::AnimationWatch animations;

    // The gallery's QML receives a pointer to this model, not a copy, so what the view shows is
    // this object's state.
    GumMenuModel menu;

    // Runs even when an ASSERT ends the test early, so a dark theme does not leak into the next
    // test in the same process.
    void TearDown() override { Theme::instance().setDark(false); }

    static QImage appIcon(QColor colour) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without the fill, the 2 pixel margin around the
        // rounded square would show garbage.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
        return image;
    }

    // Fills the model with one row for each look the menu has to draw: symbol and image icons,
    // checked, playing, overlong, nested, deletable and disabled rows, with headers and separators
    // between them.
    void buildMenu() {
        auto action = [](const QString& title) {
            GumMenuItem item;
            item.title = title;
            // The action does nothing, but it is set, so the row carries one as a real entry
            // would.
            item.action = [] {};
            return item;
        };
        GumMenuItem browse = action("Choisir une application…");
        browse.symbol = "folder";
        GumMenuItem call = action("Visio");
        call.icon = appIcon(QColor(0x4A, 0x7B, 0xE0));
        call.checked = true;
        call.playing = true;
        // The title is far wider than the menu, so the picture shows how a row deals with text
        // that does not fit.
        GumMenuItem music =
            action("Lecteur de musique avec un nom beaucoup trop long pour le menu");
        music.icon = appIcon(QColor(0xE0, 0x5A, 0x4A));
        music.playing = true;
        GumMenuItem mic = action("Micro USB");
        mic.symbol = "mic";
        GumMenuItem device = action("Interface 4 canaux");
        device.symbol = "mic";
        device.children = {action("Entrées 1-2"), action("Entrées 3-4"), GumMenuItem::separator(),
                           action("Entrée 1")};
        // Children count from 0, so the checked one is "Entrées 3-4", which becomes visible only
        // once the device is expanded.
        device.children[1].checked = true;
        GumMenuItem preset = action("Podcast");
        preset.onDelete = [] {};
        GumMenuItem disabled = action("Enregistrer le setup actuel…");
        disabled.enabled = false;
        menu.setItems({browse, GumMenuItem::separator(),
                       GumMenuItem::header("Applications ouvertes"), call, music,
                       GumMenuItem::separator(), GumMenuItem::header("Entrées physiques"), mic,
                       device, GumMenuItem::separator(), preset, disabled});
        // The index counts separators and headers too: browse is 0, call 3, music 4, mic 7 and the
        // device 8. Adding or removing a row before the device means changing this number, and the
        // tap has to follow setItems.
        menu.tap(8); // expand the device
    }

    void showGallery() {
        buildMenu();
        // Same size as the gallery's root rectangle, so the grab neither cuts it off nor shows
        // bare window around it.
        window->resize(700, 560);
        // The root declares menu as a required property, so creation fails unless the map after
        // the literal supplies it under that name. The raw string ends at the first closing
        // parenthesis followed directly by a double quote, so the QML must not contain that pair.
        // The waveform box is 34 + 16 high: two views of 17, with 8 above and below.
        load(R"(
            import QtQuick
            import Velmora.Ui
            Rectangle {
                id: gallery
                required property GumMenuModel menu
                width: 700; height: 560
                color: Theme.sand
                Column {
                    x: 16; y: 16
                    spacing: 14
                    Row {
                        spacing: 12
                        GumSwitchStyle { width: 34; height: 20; checked: false }
                        GumSwitchStyle { width: 34; height: 20; checked: true }
                        GumSwitchStyle { width: 38; height: 23; checked: false }
                        GumSwitchStyle { width: 38; height: 23; checked: true }
                        GumSwitchStyle { width: 44; height: 26; checked: false }
                        GumSwitchStyle { width: 44; height: 26; checked: true }
                    }
                    Row {
                        spacing: 12
                        GumDropdown {
                            objectName: "appearance"
                            options: [{tag: "auto", label: "Auto"}, {tag: "light", label: "Clair"},
                                      {tag: "dark", label: "Sombre"}]
                            current: "light"
                        }
                        GumDropdown {
                            options: [{tag: "fr", label: "Français"}, {tag: "en", label: "English"}]
                            current: "fr"
                        }
                    }
                    Rectangle {
                        width: 300; height: 34 + 16
                        color: Theme.paper
                        Column {
                            x: 14; y: 8
                            WaveformView { width: 272; height: 17; active: false; level: 1 }
                            WaveformView { width: 272; height: 17; active: true; level: 0.3 }
                        }
                    }
                    Flow {
                        width: 300
                        spacing: 8
                        Repeater {
                            model: ["waveform", "mic", "headphones", "dot.radiowaves.left.and.right",
                                    "checkmark", "chevron.down", "chevron.right",
                                    "chevron.up.chevron.down", "xmark", "folder", "plus",
                                    "slider.horizontal.3", "slider.vertical.3", "gearshape",
                                    "moon.fill", "sun.max.fill", "arrow.uturn.backward",
                                    "speaker.slash.fill", "speaker.wave.2"]
                            SymbolIcon { required property string modelData; name: modelData
                                         size: 15; weight: Font.DemiBold; color: Theme.ink }
                        }
                    }
                    Text {
                        text: "Velmora — Albert Sans 12,5 semibold"
                        font: Theme.textFont(12.5, Font.DemiBold); color: Theme.ink
                    }
                    Text {
                        text: "Velmora"
                        font: Theme.displayFont(16, Font.ExtraBold); color: Theme.ink
                    }
                }
                Rectangle {
                    x: 330; y: 16
                    width: menuView.width; height: menuView.height
                    color: Theme.paper
                    border.color: Theme.ink; border.width: 2; radius: 10
                    GumMenuView { id: menuView; menu: gallery.menu }
                }
            })",
             {{"menu", QVariant::fromValue(&menu)}});
    }
};

TEST_F(ScreenshotTest, ControlsInLightAndDark) {
    showGallery();
    for (bool dark : {false, true}) {
        Theme::instance().setDark(dark);
        // Switching the theme or opening a menu can start animations; a grab taken during one
        // would show colours or sizes in between.
        ASSERT_TRUE(animations.waitUntilStill(window.get()));
        const QString appearance = dark ? "dark" : "light";
        const QImage image = screenshot("controls-" + appearance);
        // The column starts at 16, 16, so the pixel at 4, 4 is bare background. Its colour shows
        // that the grab was drawn with the theme just set.
        EXPECT_EQ(image.pixelColor(4, 4), Theme::instance().sand()) << appearance.toStdString();

        // The button is looked up inside the dropdown named "appearance", because the gallery
        // holds a second dropdown.
        click(find("appearance")->findChild<QQuickItem*>("gumDropdownButton"));
        ASSERT_TRUE(animations.waitUntilStill(window.get()));
        screenshot("dropdown-open-" + appearance);
        // The second click closes the menu again, so the dark round starts from the same closed
        // state as the light one.
        click(find("appearance")->findChild<QQuickItem*>("gumDropdownButton"));
    }
}

} // namespace
