#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace velmora {

// One entry of the control interface's Sources property: the source key and
// the name the panel shows, (ss) on the bus.
struct DBusSource {
    QString key;
    QString name;

    bool operator==(const DBusSource&) const = default;
};

using DBusSourceList = QList<DBusSource>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusSource& source);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSource& source);

// Makes the list known to Qt's D-Bus marshalling; call before any use.
void registerDBusSourceType();

} // namespace velmora

Q_DECLARE_METATYPE(velmora::DBusSource)
Q_DECLARE_METATYPE(velmora::DBusSourceList)
