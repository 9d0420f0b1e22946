/*
 * Maps processes to applications by way of desktop entries, and starts applications from their
 * entry files. Each query reads a process through ownProcess(), finds its entry with entryOf(),
 * turns both into an application with describe(), and uses partOf() to decide whether the process
 * belongs to its parent. The public methods refresh entries_ before they look anything up in it,
 * and the helpers rely on that. applicationProcesses() hands out a function with entries and a
 * lock of its own, so that it shares no state with the workspace.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "platform/linux/ProcessInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <unistd.h>

namespace velmora {

namespace {

// Programs that run whatever their arguments say: an entry that starts one
// says nothing about other processes of that program.
bool isLauncher(const QString& program) {
    static const QStringList launchers = {"sh",   "bash", "dash", "env",     "perl",
                                          "ruby", "node", "java", "gjs",     "flatpak",
                                          "snap", "wine", "mono", "xdg-open"};
    // A prefix test, so that python3 counts as well.
    return launchers.contains(program) || program.startsWith("python");
}

// Another user's processes are never this user's applications.
std::optional<ProcessInfo> ownProcess(std::int32_t pid) {
    auto info = ProcessInfo::read(pid);
    if (!info || info->owner != ::getuid()) return std::nullopt;
    return info;
}

// Tries the surest evidence first: the entry file the process was launched from, then its Flatpak
// id, then the program name, and last an entry whose id equals the executable's name. A clue that
// matches no entry falls through to the next one. The result comes from the entries passed in; the
// callers copy what they need out of it before another refresh.
const DesktopEntry* entryOf(const DesktopEntries& entries, const ProcessInfo& process) {
    if (!process.launchedEntry.isEmpty()) {
        if (const DesktopEntry* entry = entries.byPath(process.launchedEntry)) return entry;
    }
    if (!process.flatpakID.isEmpty()) {
        if (const DesktopEntry* entry = entries.byID(process.flatpakID)) return entry;
    }
    // The entry whose Exec runs this program, a visible one first.
    for (const QString& program : {process.executable, process.name}) {
        if (isLauncher(program)) continue;
        auto candidates = entries.byProgram(program);
        auto visible = std::find_if(candidates.begin(), candidates.end(),
                                    [](const DesktopEntry* e) { return e->visible(); });
        if (visible != candidates.end()) return *visible;
        if (!candidates.empty()) return candidates.front();
    }
    // firefox -> firefox.desktop
    return entries.byID(process.executable);
}

// Judges this process alone, without looking at its parents; climbing is left to applicationOf().
RunningApplication describe(const DesktopEntries& entries, const ProcessInfo& process) {
    RunningApplication app;
    app.pid = process.pid;
    const DesktopEntry* entry = entryOf(entries, process);
    // bundleIdentifier stays unset here, and partOf() reads that as "has no entry".
    if (!entry) {
        app.localizedName = process.name.isEmpty() ? process.executable : process.name;
        app.activationPolicy = ActivationPolicy::prohibited;
        return app;
    }
    app.bundleIdentifier = entries.idOf(entry->path());
    const QString name = entry->name();
    app.localizedName = name.isEmpty() ? process.name : name;
    app.activationPolicy =
        entry->visible() ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (const QString icon = entry->icon(); !icon.isEmpty()) app.icon = icon;
    return app;
}

struct Described {
    ProcessInfo process;
    RunningApplication app;
};

// The parent, when the process (described as `app`) is part of its
// application: a parent with the same entry, or, from a process without an
// entry, a parent with one. A parent without an entry (the shell a command
// was run from) is not, and neither are another user's processes and this
// program, whose children are applications it started.
std::optional<Described> partOf(const DesktopEntries& entries, const ProcessInfo& process,
                                const RunningApplication& app) {
    // Pid 1 is init and 0 means there is no parent to look at.
    if (process.parent <= 1 || process.parent == ::getpid()) return std::nullopt;
    auto parent = ownProcess(process.parent);
    if (!parent) return std::nullopt;
    RunningApplication above = describe(entries, *parent);
    if (!above.bundleIdentifier) return std::nullopt;
    // Reached only when the parent has an entry: a process without one joins it, a process with a
    // different one starts an application of its own.
    if (app.bundleIdentifier && app.bundleIdentifier != above.bundleIdentifier) return std::nullopt;
    return Described{std::move(*parent), std::move(above)};
}

// Up through the parents that are the same application.
RunningApplication applicationOf(const DesktopEntries& entries, ProcessInfo process) {
    RunningApplication app = describe(entries, process);
    // app is replaced at each step, so a helper without an entry takes on its parent's identity
    // and from there only parents with that same id are followed. For shell > browser > helper,
    // the climb from helper moves to browser and stops there, since the shell has no entry. The
    // bound ends the climb after 64 steps at most.
    for (int depth = 0; depth < 64; ++depth) {
        auto parent = partOf(entries, process, app);
        if (!parent) break;
        process = std::move(parent->process);
        app = std::move(parent->app);
    }
    return app;
}

} // namespace

LinuxWorkspace::LinuxWorkspace() = default;
LinuxWorkspace::~LinuxWorkspace() = default;

std::optional<RunningApplication> LinuxWorkspace::runningApplication(std::int32_t pid) {
    auto process = ownProcess(pid);
    if (!process) return std::nullopt;
    // Refreshed only once the process is known to be this user's, so other pids cost no look at
    // the entries.
    entries_.refresh();
    return applicationOf(entries_, std::move(*process));
}

std::function<bool(std::int32_t)> LinuxWorkspace::applicationProcesses() const {
    // Entries of its own: the workspace's are the main thread's.
    struct Shared {
        std::mutex lock;
        DesktopEntries entries;
    };
    // The returned function and its copies share ownership of this, so it lives as long as the
    // last copy and does not depend on the workspace.
    auto shared = std::make_shared<Shared>();
    // Read here rather than on first use, which may be on the audio server's thread.
    shared->entries.refresh();
    return [shared](std::int32_t pid) {
        const auto process = ownProcess(pid);
        if (!process) return false;
        // refresh() changes the entries and describe() and partOf() read them, so one lock covers
        // all three. Reading the process above touches nothing shared.
        const std::lock_guard guard(shared->lock);
        shared->entries.refresh();
        // True for a process that does not belong to its parent, which includes one without any
        // entry, such as a shell. A process that is gone or another user's has already given
        // false.
        return !partOf(shared->entries, *process, describe(shared->entries, *process));
    };
}

std::vector<RunningApplication>
LinuxWorkspace::runningApplications(const QString& bundleIdentifier) {
    entries_.refresh();
    struct Found {
        std::uint64_t started;
        std::int32_t parent;
        RunningApplication app;
    };
    // Two passes: whether a process is a child of the same application can only be told once the
    // pids of all matching processes are known.
    std::vector<Found> found;
    std::set<std::int32_t> pids;
    for (std::int32_t pid : ProcessInfo::all()) {
        auto process = ownProcess(pid);
        if (!process) continue;
        RunningApplication app = describe(entries_, *process);
        // A process without an entry has no identifier and never matches, so helpers are left out
        // here without a look at their parents.
        if (app.bundleIdentifier != bundleIdentifier) continue;
        pids.insert(pid);
        found.push_back({process->started, process->parent, std::move(app)});
    }
    // Oldest first; processes started in the same clock tick keep the order they were listed in.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.started < b.started; });
    std::vector<RunningApplication> apps;
    for (Found& f : found) {
        // A child of the same application is part of its parent's.
        if (f.parent != ::getpid() && pids.count(f.parent)) continue;
        apps.push_back(std::move(f.app));
    }
    return apps;
}

std::optional<QString> LinuxWorkspace::applicationLocation(const QString& bundleIdentifier) {
    entries_.refresh();
    const DesktopEntry* entry = entries_.byID(bundleIdentifier);
    if (!entry) return std::nullopt;
    return entry->path();
}

std::optional<QString> LinuxWorkspace::iconForFile(const QString& location) {
    // Reads the file itself, so a location need not be among the known entries.
    auto entry = DesktopEntry::read(location);
    if (!entry || entry->icon().isEmpty()) return std::nullopt;
    return entry->icon();
}

std::optional<ApplicationBundle> LinuxWorkspace::readApplication(const QString& location) {
    auto entry = DesktopEntry::read(location);
    if (!entry) return std::nullopt;
    entries_.refresh();
    ApplicationBundle bundle;
    bundle.bundleIdentifier = entries_.idOf(location);
    bundle.displayName = entry->name().isEmpty() ? *bundle.bundleIdentifier : entry->name();
    return bundle;
}

// Collects either a pid or an error, never both, and reports at the end in one place, so that
// success and failure reach the completion the same way.
void LinuxWorkspace::openApplication(const QString& location, LaunchCompletion completion) {
    std::optional<std::int32_t> pid;
    std::optional<QString> error;
    const auto entry = DesktopEntry::read(location);
    const auto command = entry ? entry->command() : std::nullopt;
    if (!entry) {
        error = QStringLiteral("%1 is not an application entry").arg(location);
    } else if (!command) {
        error = QStringLiteral("%1 has no usable Exec line").arg(location);
    } else {
        QStringList arguments = *command;
        const QString program = arguments.takeFirst();
        // A bare program name is looked up in PATH; findExecutable() returns an empty string when
        // there is none.
        const QString executable =
            QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
        const QString directory = entry->value("Path");
        qint64 started = 0;
        if (executable.isEmpty() || !QFileInfo(executable).isExecutable()) {
            error = QStringLiteral("Program not found: %1").arg(program);
        } else if (!QProcess::startDetached(
                       executable, arguments,
                       QFileInfo(directory).isDir() ? directory : QDir::homePath(), &started)) {
            error = QStringLiteral("Could not start %1").arg(executable);
        } else {
            pid = std::int32_t(started);
        }
    }
    // Queued, so the completion never runs before this method has returned. The context object
    // ties it to the workspace: if that is destroyed first, Qt drops the pending call.
    QMetaObject::invokeMethod(
        &completionContext_,
        [completion = std::move(completion), pid, error] { completion(pid, error); },
        Qt::QueuedConnection);
}

std::int32_t LinuxWorkspace::ownPID() {
    return std::int32_t(QCoreApplication::applicationPid());
}

} // namespace velmora
