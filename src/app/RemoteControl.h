#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace velmora {

// The running instance's control interface seen from another process: the
// command line and a second launch drive it through this.
class RemoteControl {
public:
    explicit RemoteControl(QDBusConnection bus);

    struct Answer {
        enum class Status { done, failed, notRunning };
        Status status = Status::done;
        // The error's text when it failed.
        QString error;
    };

    // Whether an instance holds the name.
    bool instanceRunning() const;
    // Calls one method and waits for its answer. An instance that has taken
    // its name but is still building its objects is waited for.
    Answer call(const QString& method, const QVariantList& arguments = {});
    // Every property of the interface; absent when no instance answers.
    std::optional<QVariantMap> properties();

private:
    QDBusConnection bus_;
};

} // namespace velmora
