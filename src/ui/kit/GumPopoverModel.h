#pragma once

#include "ui/kit/PopoverPlacement.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The behaviour of a popover in a popup window of its own: while `open`, the
// window shows where placePopover puts it for its control (placed again when
// the content changes size). A press outside both the window and the
// control, Escape, or the application losing the focus asks to close it
// through `dismissed`, as does the control's window moving or hiding; the
// owner then clears `open`.
class GumPopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QQuickItem* control READ control WRITE setControl NOTIFY controlChanged)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    // The left edges line up instead of the centres.
    Q_PROPERTY(bool leading READ leading WRITE setLeading NOTIFY leadingChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth WRITE setContentWidth NOTIFY contentSizeChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight WRITE setContentHeight NOTIFY contentSizeChanged)
    Q_PROPERTY(qreal arrowSize READ arrowSize CONSTANT)
    Q_PROPERTY(qreal arrowX READ arrowX NOTIFY placementChanged)
    Q_PROPERTY(bool above READ above NOTIFY placementChanged)
    Q_PROPERTY(qreal bodyHeight READ bodyHeight NOTIFY placementChanged)

public:
    explicit GumPopoverModel(QObject* parent = nullptr);
    ~GumPopoverModel() override;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    QQuickItem* control() const { return control_; }
    void setControl(QQuickItem* control);
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    bool leading() const { return leading_; }
    void setLeading(bool leading);
    qreal contentWidth() const { return contentWidth_; }
    void setContentWidth(qreal width);
    qreal contentHeight() const { return contentHeight_; }
    void setContentHeight(qreal height);
    static qreal arrowSize() { return PopoverPlacement::kArrowSize; }
    qreal arrowX() const { return placement_.arrowX; }
    bool above() const { return placement_.above; }
    qreal bodyHeight() const { return placement_.bodyHeight; }

signals:
    void windowChanged();
    void controlChanged();
    void openChanged();
    void leadingChanged();
    void contentSizeChanged();
    void placementChanged();
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void hide();
    void place();
    QRectF controlRect() const;

    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> control_;
    bool open_ = false;
    bool leading_ = false;
    qreal contentWidth_ = 0;
    qreal contentHeight_ = 0;
    PopoverPlacement placement_;
    QList<QMetaObject::Connection> controlWindow_;
};

} // namespace velmora
