/*
 * Indexes desktop entry files by id and by canonical path, so that lookups need no disk search.
 * refresh() fills both maps and must run before the lookups can find anything; it rebuilds them
 * when the recorded folders or their times differ. Lookups return pointers into entries_, which a
 * rebuild invalidates.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

namespace {

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// Subfolders are recorded as well, because adding or removing a file changes the time of its
// direct parent folder but not of the folders above.
std::vector<std::pair<QString, QDateTime>> foldersWithTimes() {
    std::vector<std::pair<QString, QDateTime>> folders;
    for (const QString& root : applicationFolders()) {
        if (!QFileInfo(root).isDir()) continue;
        folders.emplace_back(root, QFileInfo(root).lastModified());
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString folder = it.next();
            folders.emplace_back(folder, QFileInfo(folder).lastModified());
        }
    }
    return folders;
}

} // namespace

void DesktopEntries::refresh() {
    auto folders = foldersWithTimes();
    // An empty folder list does not count as unchanged, so the scan then runs again.
    if (folders == folders_ && !folders_.empty()) return;
    folders_ = std::move(folders);
    entries_.clear();
    ids_.clear();
    for (const QString& root : applicationFolders()) {
        const QDir base(root);
        QDirIterator it(root, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Below the root, "kde/foo.desktop" loses its 8-character suffix and becomes
            // "kde-foo".
            QString id = base.relativeFilePath(path);
            id.chop(int(sizeof(".desktop") - 1));
            id.replace('/', '-');
            // Roots come in order of precedence, so an id already present stays. A file that
            // read() rejects claims no id and leaves it to a later folder.
            if (entries_.count(id)) continue;
            if (auto entry = DesktopEntry::read(path)) {
                entries_.emplace(id, std::move(*entry));
                ids_[QFileInfo(path).canonicalFilePath()] = id;
            }
        }
    }
}

const DesktopEntry* DesktopEntries::byID(const QString& id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const DesktopEntry* DesktopEntries::byPath(const QString& path) const {
    auto it = ids_.find(QFileInfo(path).canonicalFilePath());
    return it == ids_.end() ? nullptr : byID(it->second);
}

QString DesktopEntries::idOf(const QString& path) const {
    // Canonical paths let a symbolic link find the entry of its target.
    auto it = ids_.find(QFileInfo(path).canonicalFilePath());
    if (it != ids_.end()) return it->second;
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(".desktop")) name.chop(int(sizeof(".desktop") - 1));
    return name;
}

std::vector<const DesktopEntry*> DesktopEntries::byProgram(const QString& program) const {
    std::vector<const DesktopEntry*> found;
    // An empty name would otherwise match entries whose program name is empty.
    if (program.isEmpty()) return found;
    for (const auto& [id, entry] : entries_) {
        if (entry.programName() == program) found.push_back(&entry);
    }
    return found;
}

} // namespace velmora
