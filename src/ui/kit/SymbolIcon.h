#pragma once

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// A symbol image by name, tinted with `color`, drawn centred in the item.
// `size` is the point size of the text it stands beside; the item is a
// little larger than the text, as the platform's symbols are.
class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool blank READ blank NOTIFY nameChanged)

public:
    explicit SymbolIcon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal size() const { return size_; }
    void setSize(qreal size);
    int weight() const { return weight_; }
    void setWeight(int weight);
    // True when there is no image for `name`: the item draws nothing.
    bool blank() const { return !renderer_.isValid(); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();
    void weightChanged();

private:
    void reload();

    QString name_;
    QColor color_ = Qt::black;
    qreal size_ = 12;
    int weight_ = QFont::Normal;
    QSvgRenderer renderer_;
};

} // namespace velmora
