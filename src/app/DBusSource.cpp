/*
 * Marshals a source as a D-Bus structure of two strings and registers both the structure and its
 * list as D-Bus types.
 */
#include "app/DBusSource.h"

#include <QDBusMetaType>

namespace velmora {

QDBusArgument& operator<<(QDBusArgument& argument, const DBusSource& source) {
    argument.beginStructure();
    argument << source.key << source.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusSource& source) {
    argument.beginStructure();
    // Fields must be read in the order they were written above.
    argument >> source.key >> source.name;
    argument.endStructure();
    return argument;
}

void registerDBusSourceType() {
    qDBusRegisterMetaType<DBusSource>();
    qDBusRegisterMetaType<DBusSourceList>();
}

} // namespace velmora
