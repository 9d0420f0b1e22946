#pragma once

#include <QObject>
#include <QStringList>

namespace velmora {

// A tray host, as a desktop panel is one: the StatusNotifierWatcher that
// items register with. Registered on a session bus under
// org.kde.StatusNotifierWatcher, /StatusNotifierWatcher.
class StatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registered)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registered() const { return items; }

    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        items.append(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
};

} // namespace velmora
