#pragma once

#include <QPointer>
#include <QQuickView>
#include <QVariantMap>

class QScreen;

namespace velmora {

// A window exactly as large as its QML content: it follows the content's
// size and cannot be resized beyond it. It never extends past the screen's
// available area: a content with a `maximumHeight` property is told the
// height it may take, and the window moves up when it grows past the bottom.
// Centred on the screen when it is first shown.
class ContentWindow : public QQuickView {
    Q_OBJECT

public:
    ContentWindow(QQmlEngine& engine, const QUrl& content, const QVariantMap& properties);

    // Shows the window, or brings it forward, and makes it the active one.
    void present();

private:
    void fitContent();
    void limitToScreen();
    void keepOnScreen();

    bool placed_ = false;
    QPointer<QScreen> watched_;
};

} // namespace velmora
