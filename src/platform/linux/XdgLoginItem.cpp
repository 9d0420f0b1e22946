/*
 * Switches starting at login on and off by writing or removing one autostart entry, and reads that
 * file back for the status. The file is the only record: nothing is cached, so changes made by the
 * desktop's own settings show up in the next status().
 */
#include "platform/linux/XdgLoginItem.h"

#include "platform/linux/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmora {

XdgLoginItem::XdgLoginItem(QString id, QString program)
    : id_(std::move(id)),
      program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program)) {}

QString XdgLoginItem::entryPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" +
           id_ + ".desktop";
}

std::optional<QString> XdgLoginItem::registerItem() {
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return QStringLiteral("Cannot create %1").arg(QFileInfo(path).path());
    // Both values go into one arg() call, so a %2 inside the program's path is not replaced by the
    // id.
    const QString contents = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Velmora\n"
                                            "Exec=%1\n"
                                            "Icon=%2\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(DesktopEntry::quoteExecArgument(program_), id_);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgLoginItem::unregisterItem() {
    QFile file(entryPath());
    // An entry that is not there counts as removed.
    if (file.exists() && !file.remove())
        return QStringLiteral("Cannot remove %1: %2").arg(entryPath(), file.errorString());
    return std::nullopt;
}

LoginItem::Status XdgLoginItem::status() {
    const auto entry = DesktopEntry::read(entryPath());
    // The switches are checked before the program, so a disabled entry is notRegistered even if
    // its program is gone. A missing X-GNOME-Autostart-enabled reads as empty and does not disable
    // the entry.
    if (!entry || entry->boolean("Hidden") || entry->value("X-GNOME-Autostart-enabled") == "false")
        return Status::notRegistered;
    const auto command = entry->command();
    if (!command) return Status::notFound;
    const QString program = QFileInfo((*command)[0]).isAbsolute()
                                ? (*command)[0]
                                : QStandardPaths::findExecutable((*command)[0]);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) return Status::notFound;
    return Status::enabled;
}

} // namespace velmora
