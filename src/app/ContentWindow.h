#pragma once

#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QQuickView>
#include <QVariantMap>
#include <functional>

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

    // Runs `action` when `keys` are pressed while the window has the focus,
    // before its content sees them. (Qt's QShortcut does not reach a Qt
    // Quick window in a widgets application.)
    void addShortcut(const QKeySequence& keys, std::function<void()> action);

signals:
    // The user closed the window (it is hidden, not destroyed).
    void closed();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shortcut {
        QKeySequence keys;
        std::function<void()> action;
    };
    void fitContent();
    void limitToScreen();
    void keepOnScreen();

    bool placed_ = false;
    // The window manager's frame as last seen: it is known only once the
    // window is mapped, after the first fit.
    QMargins frame_;
    QPointer<QScreen> watched_;
    QList<Shortcut> shortcuts_;
};

} // namespace velmora
