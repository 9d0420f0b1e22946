#pragma once

#include "platform/Workspace.h"
#include "platform/linux/DesktopEntries.h"

#include <QObject>
#include <functional>

namespace velmora {

// The desktop's applications: running processes from /proc, told apart by the
// desktop entry that starts them. The bundle identifier is the entry's
// desktop-file id, the location its path; a process whose entry is shown in
// menus is a regular application, one with a hidden entry an accessory, one
// without an entry background-only (named after its process). A child process
// without an entry, or with its parent's, is part of its parent's
// application. Only this user's processes are applications. Main thread only.
class LinuxWorkspace final : public Workspace {
public:
    LinuxWorkspace();
    ~LinuxWorkspace() override;

    std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    std::optional<QString> iconForFile(const QString& location) override;
    std::optional<ApplicationBundle> readApplication(const QString& location) override;
    // Starts the entry's Exec program directly, never through a shell; the
    // completion runs from the event loop.
    void openApplication(const QString& location, LaunchCompletion completion) override;
    std::int32_t ownPID() override;

    // Whether a process is its application's own process (see
    // runningApplication) rather than part of its parent's, for the audio
    // system, which follows the same families. Callable on any thread for as
    // long as the function lives.
    std::function<bool(std::int32_t pid)> applicationProcesses() const;

private:
    DesktopEntries entries_;
    QObject completionContext_;
};

} // namespace velmora
