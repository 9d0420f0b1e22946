#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <csignal>
#include <sys/prctl.h>

namespace velmora {

// A session bus of the test's own, gone with it.
class PrivateBus {
public:
    PrivateBus() {
        // Goes with the test even when the test dies.
        daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        while (daemon.waitForReadyRead(10000) && !daemon.canReadLine()) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished();
    }
    // A new connection of its own to the bus.
    QDBusConnection connect(const QString& name) {
        return QDBusConnection::connectToBus(address, name);
    }

    QProcess daemon;
    QString address;
};

} // namespace velmora
