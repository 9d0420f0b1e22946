/*
 * Checks the simulated workspace and login item against the behaviour the rest of the program
 * expects. The workspace is a view over the simulated hardware's process list: a process added to
 * or removed from the hardware shows in workspace lookups, and a successful launch through the
 * workspace adds one to the hardware. Launch results are delivered when the Qt event loop runs, so
 * the state is checked on both sides of processEvents(). The login item is tested alone, as a
 * small state machine with an injected failure.
 */
#include "platform/sim/SimulatedWorkspace.h"

#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedLoginItem.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace velmora {
namespace {

SimulatedProcess application(std::int32_t pid, const QString& bundle, const QString& name) {
    SimulatedProcess p;
    p.pid = pid;
    p.bundleIdentifier = bundle;
    p.name = name;
    p.icon = "icon-" + name;
    return p;
}

class SimulatedWorkspaceTest : public ::testing::Test {
protected:
    SimulatedAudioHardware hardware;
    // Must stay below hardware, which it is built from. 42 is the process ID that ownPID() has to
    // report.
    SimulatedWorkspace workspace{hardware, 42};
};

TEST_F(SimulatedWorkspaceTest, RunningApplicationsAreTheDesktopProcesses) {
    hardware.addProcess(application(500, "org.example.Player", "Player"));
    SimulatedProcess tray = application(501, "org.example.Tray", "Tray");
    tray.activationPolicy = ActivationPolicy::accessory;
    hardware.addProcess(tray);
    SimulatedProcess daemon = application(502, "org.example.Daemon", "Daemon");
    // A process that is not an application is hidden from both lookups, by pid and by bundle
    // identifier, although the hardware still holds it.
    daemon.isApplication = false;
    hardware.addProcess(daemon);
    hardware.addProcess(application(503, "org.example.Player", "Player"));
    // Neither identifier nor name is set; the workspace must still find the process and report
    // both as absent.
    SimulatedProcess anonymous;
    anonymous.pid = 504;
    hardware.addProcess(anonymous);

    const auto player = workspace.runningApplication(500);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->pid, 500);
    EXPECT_EQ(player->bundleIdentifier, "org.example.Player");
    EXPECT_EQ(player->localizedName, "Player");
    EXPECT_EQ(player->activationPolicy, ActivationPolicy::regular);
    EXPECT_EQ(player->icon, "icon-Player");
    EXPECT_EQ(workspace.runningApplication(501)->activationPolicy, ActivationPolicy::accessory);
    EXPECT_FALSE(workspace.runningApplication(502));
    EXPECT_FALSE(workspace.runningApplication(999));
    EXPECT_FALSE(workspace.runningApplication(504)->bundleIdentifier);
    EXPECT_FALSE(workspace.runningApplication(504)->localizedName);

    // Two processes may share a bundle identifier; they come back in the order they were added,
    // 500 before 503.
    const auto players = workspace.runningApplications("org.example.Player");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].pid, 500);
    EXPECT_EQ(players[1].pid, 503);
    EXPECT_TRUE(workspace.runningApplications("org.example.Daemon").empty());

    hardware.removeProcess(500);
    EXPECT_FALSE(workspace.runningApplication(500));
    EXPECT_EQ(workspace.ownPID(), 42);
}

TEST_F(SimulatedWorkspaceTest, InstalledFilesAreFoundReadAndLaunched) {
    // The fields are path, bundle identifier, display name, icon and launch error; a launch error
    // of nullopt lets the launch succeed.
    workspace.addApplicationFile({"/apps/org.example.Player.desktop", "org.example.Player",
                                  "Player", "player-icon", std::nullopt});
    // Without an identifier this file can be reached by its path alone, and its error text makes a
    // launch fail.
    workspace.addApplicationFile(
        {"/apps/broken.desktop", std::nullopt, "Broken", std::nullopt, "Exec failed"});

    EXPECT_EQ(workspace.applicationLocation("org.example.Player"),
              "/apps/org.example.Player.desktop");
    EXPECT_FALSE(workspace.applicationLocation("org.example.Missing"));
    EXPECT_EQ(workspace.iconForFile("/apps/org.example.Player.desktop"), "player-icon");
    EXPECT_FALSE(workspace.iconForFile("/apps/none.desktop"));
    const auto bundle = workspace.readApplication("/apps/broken.desktop");
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->bundleIdentifier);
    EXPECT_EQ(bundle->displayName, "Broken");
    // Lookups cover added files, not the real disk, so an existing system file gives nothing.
    EXPECT_FALSE(workspace.readApplication("/etc/passwd"));

    struct Outcome {
        int calls = 0;
        std::optional<std::int32_t> pid;
        std::optional<QString> error;
    };
    auto launch = [&](const QString& location, Outcome& outcome) {
        // The outcome is captured by reference, so it has to outlive the event processing that
        // runs this callback.
        workspace.openApplication(location, [&outcome](auto pid, auto error) {
            ++outcome.calls;
            outcome.pid = pid;
            outcome.error = error;
        });
    };
    Outcome launched, failed, missing;
    launch("/apps/org.example.Player.desktop", launched);
    launch("/apps/broken.desktop", failed);
    launch("/apps/none.desktop", missing);
    EXPECT_EQ(launched.calls, 0) << "completions come from the event loop";
    EXPECT_TRUE(workspace.runningApplications("org.example.Player").empty());
    QCoreApplication::processEvents();

    EXPECT_EQ(launched.calls, 1);
    EXPECT_EQ(launched.pid, SimulatedWorkspace::kFirstLaunchedPID);
    EXPECT_FALSE(launched.error);
    const auto running = workspace.runningApplications("org.example.Player");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].pid, SimulatedWorkspace::kFirstLaunchedPID);
    EXPECT_EQ(running[0].localizedName, "Player");
    EXPECT_EQ(running[0].activationPolicy, ActivationPolicy::regular);
    // A launched application has not opened audio yet.
    EXPECT_EQ(hardware.translatePIDToProcessObject(*launched.pid).value, kAudioObjectUnknown);

    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.pid);
    EXPECT_EQ(failed.error, "Exec failed");
    EXPECT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.pid);
    // For an unknown path some error must be given, but its wording is left open.
    EXPECT_TRUE(missing.error);
    // One process in total: the failed and the unknown launch added none.
    EXPECT_EQ(hardware.processes().size(), 1u);
}

TEST(SimulatedLoginItem, RegistersUnregistersAndFailsAsTold) {
    SimulatedLoginItem item;
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    // The failure stays in force until it is cleared; meanwhile the call returns its text and the
    // status does not move.
    item.setFailure(QString("Operation not permitted"));
    EXPECT_EQ(item.unregisterItem(), QString("Operation not permitted"));
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    item.setFailure(std::nullopt);
    EXPECT_EQ(item.unregisterItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    // Registering still succeeds when approval is needed; the difference shows in the status
    // alone.
    item.setRequiresApproval(true);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItem::Status::requiresApproval);
}

} // namespace
} // namespace velmora
