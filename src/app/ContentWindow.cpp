#include "app/ContentWindow.h"

#include <QQuickItem>
#include <QScreen>
#include <QtMath>

namespace velmora {

ContentWindow::ContentWindow(QQmlEngine& engine, const QUrl& content, const QVariantMap& properties)
    : QQuickView(&engine, nullptr) {
    setResizeMode(QQuickView::SizeViewToRootObject);
    setInitialProperties(properties);
    setSource(content);
    if (QQuickItem* root = rootObject()) {
        connect(root, &QQuickItem::widthChanged, this, &ContentWindow::fitContent);
        connect(root, &QQuickItem::heightChanged, this, &ContentWindow::fitContent);
    }
    fitContent();
}

void ContentWindow::fitContent() {
    QQuickItem* root = rootObject();
    if (!root) return;
    const QSize size(qCeil(root->width()), qCeil(root->height()));
    if (size.isEmpty()) return;
    setMinimumSize(size);
    setMaximumSize(size);
    resize(size);
}

void ContentWindow::present() {
    if (!placed_ && screen()) {
        const QRect area = screen()->availableGeometry();
        setPosition(area.center() - QPoint(width() / 2, height() / 2));
        placed_ = true;
    }
    show();
    raise();
    requestActivate();
}

} // namespace velmora
