#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The small level bar of a source strip, 54 points wide, covering
// −60 dBFS … 0 dBFS. MiniVU.qml draws the bar uncovered to `filledWidth`.
class MiniVU : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MiniVUMeter)
    Q_PROPERTY(qreal level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(qreal filledWidth READ filledWidth NOTIFY levelChanged)

public:
    static constexpr qreal kWidth = 54;
    static constexpr qreal kHeight = 6;

    explicit MiniVU(QQuickItem* parent = nullptr);

    static qreal filledWidth(float level);

    qreal level() const { return level_; }
    void setLevel(qreal level);
    qreal filledWidth() const { return filledWidth(float(level_)); }

signals:
    void levelChanged();

private:
    qreal level_ = 0;
};

} // namespace velmora
