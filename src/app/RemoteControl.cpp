/*
 * Sends commands and property reads to the running instance over D-Bus and sorts the replies. Both
 * requests first check that the service name has an owner, then share one sender that repeats the
 * message while the instance's object is not there yet. They block the calling thread until an
 * answer or the deadline.
 */
#include "app/RemoteControl.h"

#include "app/VelmoraService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

namespace velmora {
namespace {

// Long enough for an instance to build its objects after taking its name.
constexpr int kStartupWaitMs = 10000;

QDBusMessage methodCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(VelmoraService::kServiceName),
                                          QString::fromLatin1(VelmoraService::kObjectPath),
                                          interface, method);
}

// The name is taken before the object is exported, so in between the bus reaches the process but
// finds no object, interface or method.
bool stillStarting(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

// Covers an instance that quits after instanceRunning() saw its name but before the call reached
// it.
bool notRunning(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

// Sends, and sends again while the instance is still starting.
QDBusMessage send(QDBusConnection& bus, const QDBusMessage& message) {
    // The deadline is checked only after a reply, so the message goes out at least once and the
    // last error reaches the caller.
    const QDeadlineTimer deadline(kStartupWaitMs);
    for (;;) {
        const QDBusMessage reply = bus.call(message);
        if (!stillStarting(reply) || deadline.hasExpired()) return reply;
        QThread::msleep(50);
    }
}

} // namespace

RemoteControl::RemoteControl(QDBusConnection bus) : bus_(std::move(bus)) {}

bool RemoteControl::instanceRunning() const {
    return bus_.isConnected() && bus_.interface() &&
           bus_.interface()->isServiceRegistered(QString::fromLatin1(VelmoraService::kServiceName));
}

RemoteControl::Answer RemoteControl::call(const QString& method, const QVariantList& arguments) {
    if (!instanceRunning()) return {Answer::Status::notRunning, {}};
    QDBusMessage message = methodCall(QString::fromLatin1(VelmoraService::kInterface), method);
    message.setArguments(arguments);
    const QDBusMessage reply = send(bus_, message);
    // The empty braces give the defaults: status done and no error text. Values returned by the
    // method are dropped.
    if (reply.type() != QDBusMessage::ErrorMessage) return {};
    if (notRunning(reply)) return {Answer::Status::notRunning, {}};
    return {Answer::Status::failed, reply.errorMessage()};
}

std::optional<QVariantMap> RemoteControl::properties() {
    if (!instanceRunning()) return std::nullopt;
    QDBusMessage message =
        methodCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    // GetAll takes the interface whose properties are wanted as its argument.
    message << QString::fromLatin1(VelmoraService::kInterface);
    const QDBusReply<QVariantMap> reply = send(bus_, message);
    // Also false when the reply holds something other than a property map.
    if (!reply.isValid()) return std::nullopt;
    return reply.value();
}

} // namespace velmora
