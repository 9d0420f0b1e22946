#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

// Menus show in popup windows of their own: view tests look for their rows
// there, and pictures of a window include the menus open over it.
namespace velmora::testing {

// The popup windows shown, oldest first.
inline QList<QQuickWindow*> shownPopups() {
    QList<QQuickWindow*> popups;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->type() == Qt::Popup && window->isVisible())
            if (auto* quick = qobject_cast<QQuickWindow*>(window)) popups.append(quick);
    return popups;
}

inline QQuickItem* findNamed(QQuickItem* root, const QString& objectName) {
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findNamed(child, objectName)) return found;
    return nullptr;
}

// The first item with this objectName in the shown popups.
inline QQuickItem* findInPopups(const QString& objectName) {
    for (QQuickWindow* popup : shownPopups())
        if (QQuickItem* found = findNamed(popup->contentItem(), objectName)) return found;
    return nullptr;
}

// The window with the popups it opened drawn where they are on the screen,
// on a canvas grown to hold them all.
inline QImage grabWithPopups(QQuickWindow* window) {
    const QImage base = window->grabWindow();
    QList<QPair<QRect, QImage>> layers{{window->geometry(), base}};
    QRect canvas = window->geometry();
    for (QQuickWindow* popup : shownPopups())
        if (popup->transientParent() == window) {
            layers.append({popup->geometry(), popup->grabWindow()});
            canvas |= popup->geometry();
        }
    const qreal ratio = base.devicePixelRatio();
    QImage image((canvas.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const auto& [where, picture] : layers)
        painter.drawImage(QRectF(where.topLeft() - canvas.topLeft(), where.size()), picture);
    return image;
}

} // namespace velmora::testing
