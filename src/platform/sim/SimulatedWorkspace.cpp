/*
 * Answers questions about applications from two sources: running ones are read from the simulated
 * hardware's processes on each call, installed ones from the files added here. Opening an
 * application joins the two, turning a listed file into a new process that later
 * running-application queries find.
 */
#include "platform/sim/SimulatedWorkspace.h"

#include "platform/sim/SimulatedAudioHardware.h"

#include <algorithm>

namespace velmora {
namespace {

RunningApplication toRunningApplication(const SimulatedProcess& process) {
    return {process.pid, process.bundleIdentifier, process.name, process.activationPolicy,
            process.icon};
}

} // namespace

SimulatedWorkspace::SimulatedWorkspace(SimulatedAudioHardware& hardware, std::int32_t ownPID)
    : hardware_(hardware), ownPID_(ownPID), completionContext_(std::make_unique<QObject>()) {}

SimulatedWorkspace::~SimulatedWorkspace() = default;

void SimulatedWorkspace::addApplicationFile(const SimulatedApplicationFile& file) {
    files_.push_back(file);
}

// The first file added for a location wins. The result points into files_, so use it before that
// list changes; null means no match.
const SimulatedApplicationFile* SimulatedWorkspace::file(const QString& location) const {
    for (const auto& f : files_)
        if (f.location == location) return &f;
    return nullptr;
}

std::optional<RunningApplication> SimulatedWorkspace::runningApplication(std::int32_t pid) {
    for (const SimulatedProcess& process : hardware_.processes())
        if (process.pid == pid && process.isApplication) return toRunningApplication(process);
    return std::nullopt;
}

std::vector<RunningApplication>
SimulatedWorkspace::runningApplications(const QString& bundleIdentifier) {
    std::vector<RunningApplication> result;
    for (const SimulatedProcess& process : hardware_.processes()) {
        // Several process objects may share a pid, so two matching entries with pid 40 yield one
        // application, described by the first.
        const bool known = std::ranges::any_of(
            result, [&](const RunningApplication& app) { return app.pid == process.pid; });
        if (process.isApplication && process.bundleIdentifier == bundleIdentifier && !known)
            result.push_back(toRunningApplication(process));
    }
    return result;
}

std::optional<QString> SimulatedWorkspace::applicationLocation(const QString& bundleIdentifier) {
    for (const auto& f : files_)
        if (f.bundleIdentifier == bundleIdentifier) return f.location;
    return std::nullopt;
}

std::optional<QString> SimulatedWorkspace::iconForFile(const QString& location) {
    const SimulatedApplicationFile* f = file(location);
    // An unknown location and a file without an icon both give nullopt.
    return f ? f->icon : std::nullopt;
}

std::optional<ApplicationBundle> SimulatedWorkspace::readApplication(const QString& location) {
    const SimulatedApplicationFile* f = file(location);
    if (!f) return std::nullopt;
    return ApplicationBundle{f->bundleIdentifier, f->displayName};
}

void SimulatedWorkspace::openApplication(const QString& location, LaunchCompletion completion) {
    // Queued, so the completion runs from the event loop and not inside this call. Destroying the
    // context object with the workspace drops pending launches, which keeps the captured this
    // valid.
    QMetaObject::invokeMethod(
        completionContext_.get(),
        [this, location, completion = std::move(completion)] {
            // Looked up when the queued call runs, so a file added after the request still counts.
            const SimulatedApplicationFile* f = file(location);
            if (!f) {
                completion(std::nullopt, QStringLiteral("The application could not be found."));
                return;
            }
            if (f->launchError) {
                completion(std::nullopt, f->launchError);
                return;
            }
            SimulatedProcess process;
            process.pid = nextLaunchedPID_++;
            process.name = f->displayName;
            process.bundleIdentifier = f->bundleIdentifier;
            process.icon = f->icon;
            // The process counts as a running application at once, but processObjects() omits it
            // until setProcessHasAudioObject() changes this.
            process.hasAudioObject = false;
            // Added before completing, so the callback can already look up the pid.
            hardware_.addProcess(process);
            completion(process.pid, std::nullopt);
        },
        Qt::QueuedConnection);
}

std::int32_t SimulatedWorkspace::ownPID() {
    return ownPID_;
}

} // namespace velmora
