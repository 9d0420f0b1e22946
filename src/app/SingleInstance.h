#pragma once

#include <QDBusConnection>
#include <QLockFile>
#include <QString>
#include <memory>

namespace velmora {

// One Velmora per session: the first launch takes the well-known name
// app.velmora.Velmora on the session bus and keeps it for its whole run;
// without a session bus it holds a lock file in the runtime folder instead
// ($XDG_RUNTIME_DIR). The bus arbitrates two launches at the same moment.
class SingleInstance {
public:
    // `lockFolder` is where the fallback lock lives; empty for the user's
    // runtime folder.
    explicit SingleInstance(QDBusConnection bus, QString lockFolder = QString());
    ~SingleInstance();

    // Takes the name (or the lock); false when another instance has it.
    bool acquire();

private:
    QDBusConnection bus_;
    QString lockFolder_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace velmora
