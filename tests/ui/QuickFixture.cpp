/*
 * Hosts a piece of QML in a real window, drives it with synthetic mouse events and checks where
 * popup windows end up. A test first calls load, which puts the created item into the shared
 * window and waits until that is exposed; lookups, clicks and grabs then work on it and on the
 * popups. Meanwhile an event filter records each popup's geometry as it is shown, which
 * expectPlacedFor compares with where the popup stands later.
 */
#include "QuickFixture.h"

#include "ui/kit/QmlSetup.h"

#include <QDir>
#include <QScreen>
#include <cmath>
#include <QQmlComponent>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin has to be referenced from code, or the linker may drop it and its
// types are not found.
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
        // Qt Quick settles on a graphics API when its first scene graph starts, so this comes
        // before the window is created; the static runs it once per process.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(software);
    setUpQml(engine);
    // On the application object the filter sees events for every window, so popups need not be
    // known beforehand.
    qApp->installEventFilter(&shownAt_);
    window = std::make_unique<QQuickWindow>();
    window->resize(480, 640);
}

bool QuickFixture::ShownAt::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* shown = qobject_cast<QWindow*>(watched); shown && shown->type() == Qt::Popup)
            geometry.insert(shown, shown->geometry());
    return false;
}

QuickFixture::~QuickFixture() {
    qApp->removeEventFilter(&shownAt_);
    // A visual parent does not own its child items, so they are deleted by hand, while the window
    // and engine members still exist.
    for (QQuickItem* child : window->contentItem()->childItems())
        delete child;
}

QQuickItem* QuickFixture::load(const QByteArray& qml, const QVariantMap& properties) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    // Values given at creation can satisfy the root's required properties; setting them afterwards
    // would be too late.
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
    if (QQuickItem* found = findItem(window->contentItem(), objectName)) return found;
    return findInPopups(objectName);
}

// Layouts are polished on the window's next frame, which a loaded machine
// can delay: the item is where the user sees it only once that is done.
void QuickFixture::click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QQuickWindow* target = item->window();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(QQuickTest::qWaitForPolish(target, 20000));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(target, Qt::LeftButton, {}, centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
}

void QuickFixture::hover(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QQuickWindow* target = item->window();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(QQuickTest::qWaitForPolish(target, 20000));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(target, centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(target, 20000));
}

void QuickFixture::placeControl(QQuickItem* control, std::optional<int> fromBottom) {
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(QQuickTest::qWaitForPolish(window.get(), 20000));
    const QRect area = window->screen()->availableGeometry();
    const QRectF inWindow = control->mapRectToScene(control->boundingRect());
    // Example: in an area from 0 to 600, a control whose bottom is at 120 in the window and should
    // end 50 above the area's bottom needs the window at 600 - 50 - 120 = 430. The sum of y and
    // height is used because QRect::bottom() is one less.
    const qreal y = fromBottom ? area.y() + area.height() - *fromBottom - inWindow.bottom()
                               : area.center().y() - inWindow.center().y();
    window->setPosition(area.x() + 40, int(std::round(y)));
    QCoreApplication::processEvents();
}

QQuickWindow* QuickFixture::shownPopup() {
    QList<QQuickWindow*> popups;
    // Each poll stores its result in popups, so the checks below see the list that ended the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !(popups = shownPopups()).isEmpty(); }, 20000));
    EXPECT_EQ(popups.size(), 1);
    if (popups.size() != 1) return nullptr;
    EXPECT_TRUE(QQuickTest::qWaitForPolish(popups.first(), 20000));
    return popups.first();
}

void QuickFixture::expectPlacedFor(QQuickItem* control, QQuickWindow* popup, bool above,
                                   bool scrolls, const std::string& what) {
    ASSERT_NE(control, nullptr) << what;
    ASSERT_NE(popup, nullptr) << what;
    EXPECT_EQ(popup->transientParent(), control->window()) << what;
    const QRectF at(control->mapToGlobal(QPointF(0, 0)), control->size());
    const QRect frame = popup->geometry();
    const QRect area = popup->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(frame)) << what;
    // A popup with no recorded showing yields a null rectangle and fails here, as does one that
    // moved after opening.
    EXPECT_EQ(shownAt_.geometry.value(popup), frame) << what << ": opens where it stays";
    EXPECT_EQ(popup->property("above").toBool(), above) << what;
    if (above)
        EXPECT_NEAR(frame.y() + frame.height(), at.top() - 2, 1) << what;
    else
        EXPECT_NEAR(frame.y(), at.bottom() + 2, 1) << what;
    EXPECT_NEAR(frame.x() + popup->property("arrowX").toReal(), at.center().x(), 1) << what;

    // Only the body and the arrow are shown: the corners and the strip
    // beside the arrow let what is under the window through.
    const QRegion shape = popup->mask();
    const int arrowX = int(popup->property("arrowX").toReal());
    // Counted from the frame's top: in a 157 high frame above its control the tip is tested at 155
    // and the strip at 154; below the control, at 1 and 2.
    const int tipY = above ? frame.height() - 2 : 1;
    const int besideArrowY = above ? frame.height() - 3 : 2;
    EXPECT_TRUE(shape.contains(QPoint(arrowX, tipY))) << what;
    EXPECT_TRUE(shape.contains(QPoint(frame.width() / 2, frame.height() / 2))) << what;
    EXPECT_FALSE(shape.contains(QPoint(1, besideArrowY))) << what;
    EXPECT_FALSE(shape.contains(QPoint(frame.width() - 2, besideArrowY))) << what;
    EXPECT_FALSE(shape.contains(QPoint(1, above ? 1 : frame.height() - 2))) << what << ": a corner";

    QQuickItem* menu = findItem(popup->contentItem(), QStringLiteral("gumPopoverMenu"));
    ASSERT_NE(menu, nullptr) << what;
    EXPECT_LE(menu->height(), 380) << what;
    EXPECT_EQ(frame.height(), int(menu->height()) + 7) << what;
    // Half a point of slack absorbs rounding: 380.3 of rows in a 380 high menu does not count as
    // scrolling, 900 does.
    EXPECT_EQ(menu->property("contentHeight").toReal() > menu->height() + 0.5, scrolls) << what;
}

QImage QuickFixture::screenshot(const QString& name) {
    QDir().mkpath(QStringLiteral(VELMORA_SCREENSHOT_DIR));
    const QImage image = grabWithPopups(window.get());
    image.save(QStringLiteral(VELMORA_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

} // namespace velmora::testing
