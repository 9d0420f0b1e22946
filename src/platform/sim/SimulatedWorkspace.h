#pragma once

#include "platform/Workspace.h"

#include <QObject>
#include <memory>
#include <vector>

namespace velmora {

class SimulatedAudioHardware;

// An application file installed on the simulated machine.
struct SimulatedApplicationFile {
    QString location;
    std::optional<QString> bundleIdentifier;
    QString displayName;
    std::optional<QString> icon;
    // Launching it fails with this description.
    std::optional<QString> launchError;
};

// The desktop of the simulated machine. Its running applications are the
// processes of the simulated hardware; launching an installed file adds a
// process (regular, named after the file, not yet playing and without an audio
// object) before the completion reports its pid. Main thread only.
class SimulatedWorkspace final : public Workspace {
public:
    // First pid that launching hands out.
    static constexpr std::int32_t kFirstLaunchedPID = 20000;

    explicit SimulatedWorkspace(SimulatedAudioHardware& hardware, std::int32_t ownPID = 1000);
    ~SimulatedWorkspace() override;

    void addApplicationFile(const SimulatedApplicationFile& file);

    std::optional<RunningApplication> runningApplication(std::int32_t pid) override;
    std::vector<RunningApplication> runningApplications(const QString& bundleIdentifier) override;
    std::optional<QString> applicationLocation(const QString& bundleIdentifier) override;
    std::optional<QString> iconForFile(const QString& location) override;
    std::optional<ApplicationBundle> readApplication(const QString& location) override;
    // The completion runs from the event loop, never inside this call.
    void openApplication(const QString& location, LaunchCompletion completion) override;
    std::int32_t ownPID() override;

private:
    const SimulatedApplicationFile* file(const QString& location) const;

    SimulatedAudioHardware& hardware_;
    const std::int32_t ownPID_;
    std::int32_t nextLaunchedPID_ = kFirstLaunchedPID;
    std::vector<SimulatedApplicationFile> files_;
    std::unique_ptr<QObject> completionContext_;
};

} // namespace velmora
