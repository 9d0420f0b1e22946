#pragma once

#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The on/off switch of the interface: a capsule with a round thumb inset by
// 2.5 points, sliding and cross-fading over 0.22 s (ease-in-out) whenever
// `checked` changes. A change during the slide reverses it from where the
// thumb is. A click anywhere on it asks for the other state through
// `toggled`; the owner decides and sets `checked`.
class GumSwitchStyle : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool checked READ checked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(qreal position READ position NOTIFY positionChanged)
    Q_PROPERTY(qreal thumbDiameter READ thumbDiameter NOTIFY thumbDiameterChanged)

public:
    static constexpr qreal kInset = 2.5;
    static constexpr int kDurationMs = 220;

    explicit GumSwitchStyle(QQuickItem* parent = nullptr);

    bool checked() const { return checked_; }
    void setChecked(bool checked);
    // Where the thumb is: 0 at the leading end (off), 1 at the trailing end.
    qreal position() const { return position_; }
    qreal thumbDiameter() const { return qMax<qreal>(0, height() - 2 * kInset); }
    // The thumb's bounds in the item, for the current position.
    QRectF thumbRect() const;

    void paint(QPainter* painter) override;

signals:
    void checkedChanged();
    void positionChanged();
    void thumbDiameterChanged();
    void toggled(bool requested);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setPosition(qreal position);

    bool checked_ = false;
    qreal position_ = 0;
    QVariantAnimation slide_;
};

} // namespace velmora
