#pragma once

#include "platform/LoginItem.h"

namespace velmora {

// Starting at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<id>.desktop, that runs this program.
class XdgLoginItem final : public LoginItem {
public:
    // `program` is what the entry starts: by default this executable.
    explicit XdgLoginItem(QString id = QStringLiteral("app.velmora.Velmora"), QString program = {});

    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    // enabled while the entry exists and is not switched off (Hidden, or
    // X-GNOME-Autostart-enabled=false); notFound when the program it starts
    // is gone.
    Status status() override;

    QString entryPath() const;

private:
    QString id_;
    QString program_;
};

} // namespace velmora
