#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// What /proc says about a process that helps tell which application it is.
// Fields this user may not read stay empty.
struct ProcessInfo {
    std::int32_t pid = 0;
    std::int32_t parent = 0;   // ppid
    QString name;              // comm
    QString executable;        // the basename of exe, else of argv[0]
    QString launchedEntry;     // GIO_LAUNCHED_DESKTOP_FILE, when set for this very pid
    QString flatpakID;         // from an app-flatpak-<id>-<n>.scope cgroup
    std::uint64_t started = 0; // clock ticks after boot
    std::uint32_t owner = 0;   // the real user id

    static std::optional<ProcessInfo> read(std::int32_t pid);
    // Every process with a command line (kernel threads have none).
    static std::vector<std::int32_t> all();
};

} // namespace velmora
