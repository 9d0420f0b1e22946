#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace velmora {

// The interface's colours and faces. Four colours have a light and a dark
// value and switch the moment `dark` changes; the translucent inks follow
// `ink`. Every view takes its colours from here, never from the platform.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY darkChanged)
    Q_PROPERTY(QColor paper READ paper NOTIFY darkChanged)
    Q_PROPERTY(QColor shore READ shore NOTIFY darkChanged)
    Q_PROPERTY(QColor sand READ sand NOTIFY darkChanged)
    Q_PROPERTY(QColor ink60 READ ink60 NOTIFY darkChanged)
    Q_PROPERTY(QColor ink40 READ ink40 NOTIFY darkChanged)
    Q_PROPERTY(QColor ink15 READ ink15 NOTIFY darkChanged)
    Q_PROPERTY(QColor ocean READ ocean CONSTANT)
    Q_PROPERTY(QColor lagoon READ lagoon CONSTANT)
    Q_PROPERTY(QColor coral READ coral CONSTANT)
    Q_PROPERTY(QColor sun READ sun CONSTANT)
    Q_PROPERTY(QColor palm READ palm CONSTANT)

public:
    // The one palette of the process; QML sees the same object.
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return dark_; }
    void setDark(bool dark);

    QColor ink() const;
    QColor paper() const;
    QColor shore() const;
    QColor sand() const;
    QColor ink60() const { return inkAt(0.6); }
    QColor ink40() const { return inkAt(0.4); }
    QColor ink15() const { return inkAt(0.15); }

    static QColor ocean() { return QColor(14, 127, 140); }
    static QColor lagoon() { return QColor(21, 160, 172); }
    static QColor coral() { return QColor(255, 106, 85); }
    static QColor sun() { return QColor(255, 201, 77); }
    static QColor palm() { return QColor(46, 158, 107); }

    // The text face ("Albert Sans") and the display face ("Bricolage
    // Grotesque") at a size in points of the layout, which are the scene's
    // logical pixels. A missing face falls back to the platform's.
    Q_INVOKABLE static QFont textFont(qreal size, int weight = QFont::Normal,
                                      qreal letterSpacing = 0);
    Q_INVOKABLE static QFont displayFont(qreal size, int weight = QFont::Normal);
    // The embedded monospaced face ("Chivo Mono", a plain zero) for the value
    // labels; the platform's monospaced face when it is missing.
    Q_INVOKABLE static QFont monoFont(qreal size, int weight = QFont::Normal);

signals:
    void darkChanged();

private:
    Theme() = default;
    QColor inkAt(qreal opacity) const;

    bool dark_ = false;
};

} // namespace velmora
