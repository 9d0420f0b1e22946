#pragma once

#include "ui/panel/SliderGesture.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The pointer handling shared by the sliders: a drag that starts anywhere on
// the item (a plain click counts), following the pointer until release, with
// the reset gesture of SliderGesture.
class SliderInput : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal thumbSize READ thumbSize WRITE setThumbSize NOTIFY thumbSizeChanged)

public:
    explicit SliderInput(QQuickItem* parent = nullptr);

    qreal thumbSize() const { return thumbSize_; }
    void setThumbSize(qreal size);

    // Where the pointer's x puts the thumb's centre, 0 at the left end and 1
    // at the right; a width not larger than the thumb gives 0.
    static qreal fractionAt(qreal x, qreal width, qreal thumbSize);

signals:
    void thumbSizeChanged();

protected:
    virtual void moveTo(qreal fraction) = 0;
    virtual void resetValue() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void change(QMouseEvent* event, int clickCount);

    qreal thumbSize_ = 16;
    SliderGesture gesture_;
    ClickCounter clicks_;
};

} // namespace velmora
