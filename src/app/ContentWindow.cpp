/*
 * Keeps a Qt Quick window the same size as its root item and within the screen's available height.
 * Size flows from the content to the window through fitContent(), while limitToScreen() sends a
 * height limit the other way; a root that changes its height in answer brings fitContent() round
 * again. Vertical corrections wait for placed_, which present() sets once it has centred the
 * window.
 */
#include "app/ContentWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>
#include <QtMath>
#include <algorithm>

namespace velmora {

ContentWindow::ContentWindow(QQmlEngine& engine, const QUrl& content, const QVariantMap& properties)
    : QQuickView(&engine, nullptr) {
    setResizeMode(QQuickView::SizeViewToRootObject);
    // Must come before setSource(), which creates the root object with these initial values.
    setInitialProperties(properties);
    setSource(content);
    if (QQuickItem* root = rootObject()) {
        connect(root, &QQuickItem::widthChanged, this, &ContentWindow::fitContent);
        connect(root, &QQuickItem::heightChanged, this, &ContentWindow::fitContent);
    }
    connect(this, &QWindow::screenChanged, this, &ContentWindow::limitToScreen);
    limitToScreen();
    fitContent();
}

void ContentWindow::fitContent() {
    QQuickItem* root = rootObject();
    if (!root) return;
    // Rounded up so that fractional content is not cut off: a width of 300.2 gives 301.
    const QSize size(qCeil(root->width()), qCeil(root->height()));
    if (size.isEmpty()) return;
    // Equal minimum and maximum sizes are what stop the user from resizing the window.
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
    keepOnScreen();
}

void ContentWindow::limitToScreen() {
    QScreen* current = screen();
    if (!current) return;
    if (current != watched_) {
        // The former screen's changes must no longer reach this window. watched_ becomes null by
        // itself if that screen is destroyed.
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        connect(current, &QScreen::availableGeometryChanged, this, &ContentWindow::limitToScreen);
        watched_ = current;
    }
    QQuickItem* root = rootObject();
    if (!root || root->metaObject()->indexOfProperty("maximumHeight") < 0) return;
    // The title bar and borders the window manager adds take their share.
    const int frame = std::max(0, frameGeometry().height() - height());
    root->setProperty("maximumHeight", qreal(current->availableGeometry().height() - frame));
}

void ContentWindow::keepOnScreen() {
    if (!placed_ || !screen()) return;
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    if (frame.bottom() <= area.bottom() && frame.top() >= area.top()) return;
    // With an area covering rows 0 to 1039, a frame 600 high at 500 moves up to 440. A frame
    // taller than the area gets its top at 0, so the title bar stays reachable and the bottom
    // overflows.
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    setFramePosition(QPoint(frame.x(), top));
}

void ContentWindow::present() {
    if (!placed_ && screen()) {
        const QRect area = screen()->availableGeometry();
        setPosition(area.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    show();
    limitToScreen();
    keepOnScreen();
    raise();
    requestActivate();
}

void ContentWindow::addShortcut(const QKeySequence& keys, std::function<void()> action) {
    shortcuts_.append({keys, std::move(action)});
}

bool ContentWindow::event(QEvent* event) {
    const bool handled = QQuickView::event(event);
    // A frame that arrives or changes (the window manager decorates the
    // window as it maps it) takes its share of the screen again.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose) &&
        frameMargins() != frame_) {
        // Stored before the two calls, so that a move or resize event they cause finds the margins
        // unchanged and does not start them again.
        frame_ = frameMargins();
        limitToScreen();
        keepOnScreen();
    }
    return handled;
}

void ContentWindow::keyPressEvent(QKeyEvent* event) {
    const QKeySequence pressed(event->keyCombination());
    for (const Shortcut& shortcut : std::as_const(shortcuts_)) {
        // The pressed sequence holds a single key combination, so a shortcut made of several
        // successive ones is at best a partial match and does not run. The first match added wins.
        if (pressed.matches(shortcut.keys) != QKeySequence::ExactMatch) continue;
        event->accept();
        shortcut.action();
        return;
    }
    QQuickView::keyPressEvent(event);
}

void ContentWindow::closeEvent(QCloseEvent* event) {
    QQuickView::closeEvent(event);
    if (event->isAccepted()) emit closed();
}

} // namespace velmora
