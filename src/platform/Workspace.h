#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

enum class ActivationPolicy {
    regular,    // an ordinary application the user started and sees
    accessory,  // a tray utility or helper without a window of its own
    prohibited, // background-only
};

struct RunningApplication {
    std::int32_t pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::prohibited;
    // Icon theme name or absolute image path, as a QIcon can load it.
    std::optional<QString> icon;
};

// What an application file (a desktop entry picked in the application chooser)
// says about itself.
struct ApplicationBundle {
    std::optional<QString> bundleIdentifier;
    QString displayName;
};

// The running applications and application files of the desktop. Main thread
// only; every answer is a snapshot taken when asked.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The running application the process is part of. Its pid is the
    // application's own process, which may be an ancestor of `pid`: a helper
    // process (a browser's audio process) is part of the application that
    // started it unless it is an application of its own.
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;
    // Running applications with that bundle identifier, oldest first; each
    // once, under its own process.
    virtual std::vector<RunningApplication>
    runningApplications(const QString& bundleIdentifier) = 0;
    // Where the application with that bundle identifier is installed.
    virtual std::optional<QString> applicationLocation(const QString& bundleIdentifier) = 0;
    // The icon of the application file at `location`.
    virtual std::optional<QString> iconForFile(const QString& location) = 0;
    // Reads an application file; absent when it is not one.
    virtual std::optional<ApplicationBundle> readApplication(const QString& location) = 0;

    // Launches the application at `location` without waiting. `completion` runs
    // exactly once, on any thread, with the launched pid, or with absent and
    // the platform's description of the failure.
    using LaunchCompletion =
        std::function<void(std::optional<std::int32_t> pid, std::optional<QString> error)>;
    virtual void openApplication(const QString& location, LaunchCompletion completion) = 0;

    // This program's own process.
    virtual std::int32_t ownPID() = 0;
};

} // namespace velmora
