#include "QuickFixture.h"

#include "ui/kit/QmlSetup.h"

#include <QDir>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmora_UiPlugin)

namespace velmora::testing {

QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, objectName)) return found;
    return nullptr;
}

QuickFixture::QuickFixture() {
    // Offscreen has no GPU; the software renderer can always draw and grab.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
    setUpQml(engine);
    window = std::make_unique<QQuickWindow>();
    window->resize(480, 640);
}

QuickFixture::~QuickFixture() {
    for (QQuickItem* child : window->contentItem()->childItems())
        delete child;
}

QQuickItem* QuickFixture::load(const QByteArray& qml, const QVariantMap& properties) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    QObject* object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    item->setParentItem(window->contentItem());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return item;
}

QQuickItem* QuickFixture::find(const QString& objectName) const {
    return findItem(window->contentItem(), objectName);
}

// Layouts are polished on the window's next frame, which a loaded machine
// can delay: the item is where the user sees it only once that is done.
void QuickFixture::click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
}

void QuickFixture::hover(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(window.get(), centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
}

QImage QuickFixture::screenshot(const QString& name) {
    QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR));
    const QImage image = window->grabWindow();
    image.save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

} // namespace velmora::testing
