#pragma once

#include "PopupWindows.h"

#include <QHash>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace velmora::testing {

// A window with the Velmora.Ui module loaded, for view tests on the
// offscreen platform: load a piece of QML, find its items by objectName and
// click them as a user would.
class QuickFixture : public ::testing::Test {
protected:
    QuickFixture();
    ~QuickFixture() override;

    // Creates `qml` (a document importing QtQuick and Velmora.Ui) with the
    // given initial properties inside the window, and shows the window.
    QQuickItem* load(const QByteArray& qml, const QVariantMap& properties = {});
    // The first item with this objectName, in the window's item tree, then
    // in the popup windows on the screen; null when there is none.
    QQuickItem* find(const QString& objectName) const;
    // Clicks or points at the item's centre in whichever window holds it.
    void click(QQuickItem* item);
    void hover(QQuickItem* item);
    // Moves the window so that `control` is `fromBottom` above the bottom
    // of the screen's available area, or, with no distance, centred on it.
    void placeControl(QQuickItem* control, std::optional<int> fromBottom);
    // The one popup window shown; null, with a failure, when not one.
    QQuickWindow* shownPopup();
    // Checks the popup window against its control: on the given side,
    // 2 points off it, its arrow at the control's centre, inside the
    // screen's available area, at most 380 high (arrow aside), and whether
    // its menu is shorter than its rows and scrolls.
    void expectPlacedFor(QQuickItem* control, QQuickWindow* popup, bool above, bool scrolls,
                         const std::string& what);
    // Renders the window, with the menus open over it, into the screenshot
    // folder under `name`.png.
    QImage screenshot(const QString& name);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

private:
    // Where each popup window was when it showed.
    struct ShownAt : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override;
        QHash<QWindow*, QRect> geometry;
    } shownAt_;
};

QQuickItem* findItem(QQuickItem* root, const QString& objectName);

} // namespace velmora::testing
