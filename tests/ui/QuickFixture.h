#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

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
    // The first item with this objectName, in the window's item tree
    // (popups included); null when there is none.
    QQuickItem* find(const QString& objectName) const;
    void click(QQuickItem* item);
    void hover(QQuickItem* item);
    // Renders the window into the screenshot folder under `name`.png.
    QImage screenshot(const QString& name);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

QQuickItem* findItem(QQuickItem* root, const QString& objectName);

} // namespace velmora::testing
