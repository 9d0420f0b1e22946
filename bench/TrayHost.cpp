// A tray host for bench/ui-cost: the StatusNotifierWatcher of a desktop
// panel, on the session bus of DBUS_SESSION_BUS_ADDRESS, so that Velmora
// lives in the tray and closing its panel only hides it. Prints "ready" once
// the watcher's name is taken, then each item that registers; runs until
// terminated.
#include "StatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    velmora::StatusNotifierWatcher watcher;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "tray host: no watcher on the session bus\n");
        return 1;
    }
    QObject::connect(&watcher, &velmora::StatusNotifierWatcher::StatusNotifierItemRegistered,
                     [](const QString& item) {
                         std::printf("item %s\n", qPrintable(item));
                         std::fflush(stdout);
                     });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
