#pragma once

#include "platform/linux/DesktopEntry.h"

#include <QDateTime>
#include <map>
#include <vector>

namespace velmora {

// The application entries of the XDG data directories' applications folders
// ($XDG_DATA_HOME first, then $XDG_DATA_DIRS), by desktop-file id: the path
// below the folder with "/" turned into "-", without ".desktop". Where two
// folders hold the same id the first one wins.
class DesktopEntries {
public:
    // Reads the folders again when one of them changed since the last call.
    void refresh();

    const std::map<QString, DesktopEntry>& all() const { return entries_; }
    const DesktopEntry* byID(const QString& id) const;
    const DesktopEntry* byPath(const QString& path) const;
    // The desktop-file id of an entry file: its id when it lies in one of the
    // folders, else its file name without ".desktop".
    QString idOf(const QString& path) const;
    // Entries whose Exec runs a program of that basename.
    std::vector<const DesktopEntry*> byProgram(const QString& program) const;

private:
    std::vector<std::pair<QString, QDateTime>> folders_; // every folder read, with its time
    std::map<QString, DesktopEntry> entries_;            // by id
    std::map<QString, QString> ids_;                     // id by canonical path
};

} // namespace velmora
