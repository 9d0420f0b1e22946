#include "platform/LaunchThenJoin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace velmora {

void launchThenJoin(Workspace& workspace, const QString& location, QObject* context,
                    std::function<void(std::optional<std::int32_t> pid)> join) {
    // The completion may come on any thread: hop to the main thread through the
    // application object (which outlives every launch), then wait there.
    QPointer<QObject> guard(context);
    workspace.openApplication(
        location, [guard, join](std::optional<std::int32_t> pid, std::optional<QString>) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, join, pid] {
                    if (!guard) return;
                    QTimer::singleShot(kLaunchSettleMilliseconds, guard.data(),
                                       [join, pid] { join(pid); });
                },
                Qt::QueuedConnection);
        });
}

} // namespace velmora
