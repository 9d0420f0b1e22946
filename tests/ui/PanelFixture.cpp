/*
 * Routes Qt's messages through a handler that keeps those naming Velmora/Panel, from construction
 * to destruction, and fails the test in TearDown if there were any. Its input helpers settle the
 * scene after each tap or drag, so a test can read the result straight away.
 */
#include "PanelFixture.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the static QML plugin into the executable; without a reference to it the linker may leave
// it out.
Q_IMPORT_QML_PLUGIN(Velmora_PanelPlugin)

namespace velmora::testing {
namespace {

QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && message.contains(QStringLiteral("Velmora/Panel")))
        PanelFixture::warnings().append(message);
    if (previousHandler) previousHandler(type, context, message);
}

} // namespace

QStringList& PanelFixture::warnings() {
    static QStringList list;
    return list;
}

PanelFixture::PanelFixture() {
    warnings().clear();
    previousHandler = qInstallMessageHandler(collectWarnings);
}

PanelFixture::~PanelFixture() {
    qInstallMessageHandler(previousHandler);
}

void PanelFixture::TearDown() {
    // childItems returns a copy of the list, so deleting a child does not disturb the loop. The
    // check below comes afterwards to catch warnings printed during deletion too.
    for (QQuickItem* child : window->contentItem()->childItems())
        delete child;
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

void PanelFixture::tap(QQuickItem* item) {
    click(item);
    settle();
}

void PanelFixture::settle() {
    EXPECT_TRUE(animations.waitUntilStill(window.get()));
}

QString PanelFixture::textOf(const QString& objectName) const {
    QQuickItem* item = find(objectName);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(objectName);
}

void PanelFixture::drag(QQuickItem* item, QPointF from, QPointF to) {
    ASSERT_NE(item, nullptr);
    const QPoint start = item->mapToScene(from).toPoint();
    const QPoint end = item->mapToScene(to).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(window.get(), (start + end) / 2);
    QTest::mouseMove(window.get(), end);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, end);
    settle();
}

} // namespace velmora::testing
