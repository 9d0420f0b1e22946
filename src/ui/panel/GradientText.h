/*
 * A painted QML item whose four writable properties share one change signal. The owner sets text,
 * font and colours; the item repaints itself and reports how wide the text is.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// A run of text filled with a left-to-right gradient (the accent of the
// panel's title).
class GradientText : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY changed)
    Q_PROPERTY(qreal implicitTextWidth READ implicitTextWidth NOTIFY changed)

public:
    explicit GradientText(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor from() const { return from_; }
    void setFrom(const QColor& color);
    QColor to() const { return to_; }
    void setTo(const QColor& color);
    // The text's width on one line. The item does not apply it to its own size: the QML side has
    // to bind it.
    qreal implicitTextWidth() const;

    void paint(QPainter* painter) override;

signals:
    // Also notifies `implicitTextWidth`, so a colour change makes QML read the width again.
    void changed();

private:
    QString text_;
    QFont font_;
    QColor from_;
    QColor to_;
};

} // namespace velmora
