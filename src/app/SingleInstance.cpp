#include "app/SingleInstance.h"

#include "app/VelmoraService.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QStandardPaths>

namespace velmora {

SingleInstance::SingleInstance(QDBusConnection bus, QString lockFolder)
    : bus_(std::move(bus)), lockFolder_(std::move(lockFolder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
    const QString name = QString::fromLatin1(VelmoraService::kServiceName);
    if (bus_.isConnected() && bus_.interface()) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus_.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid()) return reply.value() == QDBusConnectionInterface::ServiceRegistered;
        // A bus that refuses to answer: the lock still keeps one instance.
    }
    QString folder = lockFolder_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return true;
    lock_ = std::make_unique<QLockFile>(QDir(folder).filePath(name + QStringLiteral(".lock")));
    // Only a lock whose process has died is taken over, however old it is.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

} // namespace velmora
