#pragma once

#include <QQuickView>
#include <QVariantMap>

namespace velmora {

// A window exactly as large as its QML content: it follows the content's
// size and cannot be resized beyond it. Centred on the screen when it is
// first shown.
class ContentWindow : public QQuickView {
    Q_OBJECT

public:
    ContentWindow(QQmlEngine& engine, const QUrl& content, const QVariantMap& properties);

    // Shows the window, or brings it forward, and makes it the active one.
    void present();

private:
    void fitContent();

    bool placed_ = false;
};

} // namespace velmora
