/*
 * Drives SourceManager against simulated audio hardware and a simulated workspace. Tests add
 * processes and devices, or make chosen hardware reads fail, then look at the resulting lists. The
 * static functions scan the hardware on each call, whereas the manager's own lists keep their
 * contents until refresh() is called, which assigns them and emits their change signals. The tests
 * cover applications first, then devices, look-ups and finally what is published to listeners and
 * QML.
 */
#include "sources/SourceManager.h"

#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"

#include <QLocale>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using Op = SimulatedAudioHardware::Operation;
// The workspace is given this pid as the program's own. A process with it must stay out of the
// lists even while it plays.
constexpr std::int32_t kOwnPID = 1000;

class SourceManagerTest : public ::testing::Test {
protected:
    // Adds a process and returns its audio object, which tests use to aim a failure at that
    // process alone. Without a bundle the identifier is derived from the name, so "Player" gets
    // "org.example.Player"; passing std::nullopt does the same and does not produce a process
    // without a bundle.
    AudioObjectID addApp(std::int32_t pid, std::optional<QString> name, bool playing,
                         ActivationPolicy policy = ActivationPolicy::regular,
                         std::optional<QString> bundle = std::nullopt) {
        SimulatedProcess p;
        p.pid = pid;
        p.name = std::move(name);
        p.bundleIdentifier = bundle ? bundle : "org.example." + p.name.value_or("none");
        p.activationPolicy = policy;
        p.playing = playing;
        return hardware.addProcess(p);
    }

    // The vectors give the channels of each buffer per direction: {2, 2} is two buffers with four
    // channels in all, and {} means the device has no streams that way. The UID is "uid-" plus the
    // name, which the UID look-ups rely on.
    AudioObjectID addDevice(const QString& name, std::vector<std::uint32_t> in,
                            std::vector<std::uint32_t> out,
                            std::uint32_t transport = kTransportBuiltIn) {
        return hardware.addDevice(
            {name, "uid-" + name, transport, std::move(in), std::move(out), 48000, 512});
    }

    QStringList names(const QList<AudioSource>& sources) const {
        QStringList result;
        for (const AudioSource& s : sources)
            result << s.name();
        return result;
    }

    // The workspace refers to the hardware and the manager to both, so they are declared in that
    // order and destroyed in reverse.
    SimulatedAudioHardware hardware;
    SimulatedWorkspace workspace{hardware, kOwnPID};
    SourceManager manager{hardware, workspace};
};

// -- Applications --------------------------------------------------------------------------

TEST_F(SourceManagerTest, ListsAreEmptyUntilTheFirstRefresh) {
    addApp(500, "Player", true);
    addDevice("Mic", {1}, {});
    EXPECT_TRUE(manager.runningApps().isEmpty());
    EXPECT_TRUE(manager.playingPIDs().isEmpty());
    EXPECT_TRUE(manager.inputDevices().isEmpty());
    EXPECT_TRUE(manager.inputDeviceInfos().isEmpty());
    EXPECT_TRUE(manager.outputDevices().isEmpty());
    EXPECT_TRUE(manager.outputDeviceInfos().isEmpty());
    manager.refresh();
    EXPECT_EQ(manager.runningApps().size(), 1);
    EXPECT_EQ(manager.inputDevices().size(), 1);
}

// Sorting has two levels: playing state first, then name without regard to case. With Gamma and
// delta playing, they lead as delta, Gamma, and the silent ones follow as alpha, Beta. Once Beta
// plays too, it moves from last place to first.
TEST_F(SourceManagerTest, PlayingApplicationsComeFirstThenNamesInCaseInsensitiveOrder) {
    addApp(501, "Beta", false);
    addApp(502, "alpha", false);
    addApp(503, "Gamma", true);
    addApp(504, "delta", true);
    manager.refresh();
    EXPECT_EQ(names(manager.runningApps()), (QStringList{"delta", "Gamma", "alpha", "Beta"}));
    EXPECT_EQ(manager.playingPIDs(), (QSet<std::int32_t>{503, 504}));

    hardware.setProcessPlaying(501, true);
    EXPECT_EQ(names(manager.runningApps()).front(), "delta") << "stale until refreshed";
    manager.refresh();
    EXPECT_EQ(names(manager.runningApps()), (QStringList{"Beta", "delta", "Gamma", "alpha"}));
}

TEST_F(SourceManagerTest, NamesCompareByTheLocaleNotByCodePoint) {
    // Remembers the default locale, which is shared by the whole process. It is put back as soon
    // as the scan is done so that other tests do not sort by French rules.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    addApp(501, "Zoom", false);
    addApp(502, QString::fromUtf8("Écran"), false);
    addApp(503, "ecoute", false);
    addApp(504, "Dessin", false);
    const auto apps = SourceManager::listAudioApps(hardware, workspace).first;
    QLocale::setDefault(previous);
    // By code point, É would come after Z.
    EXPECT_EQ(names(apps), (QStringList{"Dessin", "ecoute", QString::fromUtf8("Écran"), "Zoom"}));
}

// The pids run 510, 511, 509 and the spellings differ in case, so a tie broken by pid or by
// capitals would change the result. Only a stable sort keeps the order in which the processes were
// added.
TEST_F(SourceManagerTest, EqualNamesKeepTheProcessListOrder) {
    addApp(510, "Player", false, ActivationPolicy::regular, QString("org.example.one"));
    addApp(511, "PLAYER", false, ActivationPolicy::regular, QString("org.example.two"));
    addApp(509, "player", false, ActivationPolicy::regular, QString("org.example.three"));
    const auto apps = SourceManager::listAudioApps(hardware, workspace).first;
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0].pid(), 510);
    EXPECT_EQ(apps[1].pid(), 511);
    EXPECT_EQ(apps[2].pid(), 509);
}

TEST_F(SourceManagerTest, OnlyRegularApplicationsOrPlayingOnesAreCapturable) {
    // This process is regular and playing, so nothing but its own pid can keep it out of both
    // lists.
    addApp(kOwnPID, "Velmora", true);
    addApp(601, "Tray", false, ActivationPolicy::accessory);
    addApp(602, "Helper", false, ActivationPolicy::prohibited);
    addApp(603, "Meter", true, ActivationPolicy::accessory);
    addApp(604, "Editor", false);
    addApp(605, "Zither", true);
    manager.refresh();
    EXPECT_EQ(names(manager.runningApps()), (QStringList{"Meter", "Zither", "Editor"}));
    EXPECT_EQ(manager.playingPIDs(), (QSet<std::int32_t>{603, 605}));

    // Accessory applications come and go with their playing state: Tray enters because it now
    // plays, and Meter leaves because it stopped. Editor is regular and stays although silent.
    hardware.setProcessPlaying(601, true);
    hardware.setProcessPlaying(603, false);
    manager.refresh();
    EXPECT_EQ(names(manager.runningApps()), (QStringList{"Tray", "Zither", "Editor"}));
}

// Five processes are added and two survive. The daemon is not an application, 701 has no name and
// 702 has no audio object. The daemon and 701 are both playing, yet the playing set is empty, so a
// skipped process must not leave its pid behind.
TEST_F(SourceManagerTest, ProcessesTheDesktopCannotNameAreSkipped) {
    SimulatedProcess daemon;
    daemon.pid = 700;
    daemon.name = "pipewire-pulse";
    daemon.isApplication = false;
    daemon.playing = true;
    hardware.addProcess(daemon);
    addApp(701, std::nullopt, true);
    SimulatedProcess quiet;
    quiet.pid = 702;
    quiet.name = "Unopened";
    quiet.hasAudioObject = false;
    hardware.addProcess(quiet);
    addApp(703, "Terminal", false, ActivationPolicy::regular, std::nullopt);
    // No bundle identifier is set here, so the scan substitutes "pid." and the pid, giving
    // "pid.812" and the key "app-pid.812-812".
    SimulatedProcess bare;
    bare.pid = 812;
    bare.name = "Bare";
    hardware.addProcess(bare);

    const auto [apps, playing] = SourceManager::listAudioApps(hardware, workspace);
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0], AudioSource::app(812, "Bare", "pid.812"));
    EXPECT_EQ(apps[0].id(), "app-pid.812-812");
    EXPECT_EQ(apps[1], AudioSource::app(703, "Terminal", "org.example.Terminal"));
    EXPECT_TRUE(playing.isEmpty());
}

TEST_F(SourceManagerTest, AProcessWithSeveralAudioObjectsIsListedOnce) {
    // Both entries share pid 800 but get separate audio objects, the first silent and the second
    // playing. If their states were merged, 800 would show up in the playing set.
    addApp(800, "Browser", false);
    addApp(800, "Browser", true);
    const auto [apps, playing] = SourceManager::listAudioApps(hardware, workspace);
    ASSERT_EQ(apps.size(), 1);
    // The first object decides; a later one of the same process is skipped.
    EXPECT_TRUE(playing.isEmpty());
}

TEST_F(SourceManagerTest, AClientNamingARunningApplicationIsListedAsThatApplication) {
    // A silent player, and playing clients with no entry of their own: one
    // names the player, one an application that does not run. A client
    // with its own entry stays itself whatever it names.
    SimulatedProcess player;
    player.pid = 600;
    player.name = "Player";
    player.bundleIdentifier = "org.example.Player";
    player.hasAudioObject = false;
    hardware.addProcess(player);
    SimulatedProcess client;
    client.pid = 601;
    client.name = "helper";
    client.activationPolicy = ActivationPolicy::prohibited;
    client.playing = true;
    client.audioBundleID = "org.example.Player";
    hardware.addProcess(client);
    // The same struct is reused, so fields not assigned again carry over: the two later clients
    // are also prohibited and playing. That is why stray and Recorder qualify at all, since a
    // prohibited process is listed only while it plays.
    client.pid = 602;
    client.name = "stray";
    client.audioBundleID = "org.example.Absent";
    hardware.addProcess(client);
    client.pid = 603;
    client.name = "Recorder";
    client.bundleIdentifier = "org.example.Recorder";
    client.audioBundleID = "org.example.Player";
    hardware.addProcess(client);

    // Client 601 is replaced by the application it names, so 600 appears in the playing set and
    // 601 in neither result. Client 602 names nothing that runs and is therefore listed under its
    // own name.
    const auto [apps, playing] = SourceManager::listAudioApps(hardware, workspace);
    EXPECT_EQ(names(apps), (QStringList{"Player", "Recorder", "stray"}));
    ASSERT_EQ(apps.size(), 3);
    EXPECT_EQ(apps[0], AudioSource::app(600, "Player", "org.example.Player"));
    EXPECT_EQ(playing, (QSet<std::int32_t>{600, 602, 603}));

    // Process 600 has no audio object of its own. The answer is true because a client's audio
    // bundle ID equals the given one; a bundle that no client names gives false.
    EXPECT_TRUE(SourceManager::hasAudio(hardware, 600, "org.example.Player"));
    EXPECT_FALSE(SourceManager::hasAudio(hardware, 600, "pid.600"));
    EXPECT_FALSE(SourceManager::hasAudio(hardware, 600, "org.example.Absent.Other"));
}

TEST_F(SourceManagerTest, AFailedReadSkipsThatProcessOrEmptiesTheScan) {
    const AudioObjectID a = addApp(501, "Alpha", true);
    addApp(502, "Beta", true);
    const AudioObjectID tray = addApp(503, "Tray", true, ActivationPolicy::accessory);

    // Each failure is tied to one object. Without a pid Alpha cannot be identified and is dropped.
    // Tray's unreadable playing state counts as silent, and a silent accessory is not capturable,
    // so it goes too.
    hardware.failOperation(Op::processPID, -1, a);
    hardware.failOperation(Op::processIsRunningOutput, -2, tray);
    auto [apps, playing] = SourceManager::listAudioApps(hardware, workspace);
    EXPECT_EQ(names(apps), QStringList{"Beta"});
    EXPECT_EQ(playing, QSet<std::int32_t>{502});

    // Unreadable playing state: a regular application stays, silent.
    hardware.clearFailures();
    // Without an object the failure applies to both applications.
    hardware.failOperation(Op::processIsRunningOutput, -2);
    std::tie(apps, playing) = SourceManager::listAudioApps(hardware, workspace);
    EXPECT_EQ(names(apps), (QStringList{"Alpha", "Beta"}));
    EXPECT_TRUE(playing.isEmpty());

    hardware.clearFailures();
    // Fills the lists first, so that the empty result below shows a failed scan replacing old
    // entries and not merely lists that were never filled.
    manager.refresh();
    hardware.failOperation(Op::processObjects, -3);
    manager.refresh();
    EXPECT_TRUE(manager.runningApps().isEmpty());
    EXPECT_TRUE(manager.playingPIDs().isEmpty());
}

// -- Devices ----------------------------------------------------------------------------

TEST_F(SourceManagerTest, DevicesAreListedByDirectionWithoutTheMixDevices) {
    // Devices appear in the order they were added, and one with streams both ways is in both
    // lists. Names containing Velmora are left out whatever their case, and so is the BlackHole
    // device. The CADefaultDeviceAggregate match is case-sensitive, so the lower-case name is
    // kept.
    const AudioObjectID mic = addDevice("Built-in Microphone", {1}, {});
    const AudioObjectID speakers = addDevice("Built-in Output", {}, {2});
    const AudioObjectID headset = addDevice("USB Headset", {1}, {2}, kTransportUSB);
    addDevice("BlackHole 2ch", {2}, {2}, kTransportVirtual);
    addDevice("Velmora Virtual Microphone", {2}, {2}, kTransportVirtual);
    addDevice("my VELMORA thing", {2}, {}, kTransportVirtual);
    addDevice("CADefaultDeviceAggregate-123-4", {2}, {2}, kTransportAggregate);
    const AudioObjectID lower = addDevice("cadefaultdeviceaggregate", {2}, {}, kTransportAggregate);

    EXPECT_EQ(SourceManager::listInputDevices(hardware),
              (QList<AudioSource>{AudioSource::device(mic, "Built-in Microphone"),
                                  AudioSource::device(headset, "USB Headset"),
                                  AudioSource::device(lower, "cadefaultdeviceaggregate")}));
    EXPECT_EQ(SourceManager::listOutputDevices(hardware),
              (QList<AudioSource>{AudioSource::device(speakers, "Built-in Output"),
                                  AudioSource::device(headset, "USB Headset")}));
}

// The channel count is the sum over a direction's buffers: Interface has 2 + 2 = 4 inputs and 8
// outputs. Virtual and aggregate transports set the flag, an unknown transport does not, and
// output records leave it false whatever the transport.
TEST_F(SourceManagerTest, DeviceInfosCarryChannelsAndTheVirtualFlagOfInputs) {
    const AudioObjectID usb = addDevice("Interface", {2, 2}, {8}, kTransportUSB);
    const AudioObjectID loop = addDevice("Loopback", {2}, {2}, kTransportVirtual);
    const AudioObjectID bus = addDevice("Bus", {6}, {6}, kTransportAggregate);
    const AudioObjectID odd = addDevice("Odd", {1}, {1}, kTransportUnknown);
    // One buffer with zero channels still counts as an input stream, so the device is listed with
    // 0 channels. It has no output buffers and is therefore missing from the output list.
    const AudioObjectID empty = addDevice("No buffers", {0}, {});
    EXPECT_EQ(SourceManager::listInputDeviceInfos(hardware),
              (QList<InputDeviceInfo>{{usb, "Interface", 4, false},
                                      {loop, "Loopback", 2, true},
                                      {bus, "Bus", 6, true},
                                      {odd, "Odd", 1, false},
                                      {empty, "No buffers", 0, false}}));
    EXPECT_EQ(SourceManager::listOutputDeviceInfos(hardware),
              (QList<InputDeviceInfo>{{usb, "Interface", 8, false},
                                      {loop, "Loopback", 2, false},
                                      {bus, "Bus", 6, false},
                                      {odd, "Odd", 1, false}}));
}

TEST_F(SourceManagerTest, AnAggregateFromTheHardwareIsAVirtualInput) {
    addDevice("Interface", {2}, {2}, kTransportUSB);
    // Built by the hardware from a sub-device instead of through addDevice, so its channels come
    // from Interface and its transport from the simulation. It must still be reported with two
    // channels and as virtual.
    AggregateDescription description;
    description.name = "Combined";
    description.uid = "combined";
    description.subDevices = {{"uid-Interface", false}};
    const AudioObjectID combined = hardware.createAggregateDevice(description).value;
    const auto infos = SourceManager::listInputDeviceInfos(hardware);
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos[1], (InputDeviceInfo{combined, "Combined", 2, true}));
}

TEST_F(SourceManagerTest, AFailedDeviceReadSkipsTheDeviceOrEmptiesTheLists) {
    const AudioObjectID a = addDevice("A", {2}, {2});
    const AudioObjectID b = addDevice("B", {2}, {2}, kTransportVirtual);
    const AudioObjectID c = addDevice("C", {2}, {2});
    struct Case {
        const char* what;
        Op op;
        AudioObjectID object;
        QStringList inputs;
        QList<InputDeviceInfo> inputInfos;
        QList<InputDeviceInfo> outputInfos;
    };
    const QList<InputDeviceInfo> all{{a, "A", 2, false}, {b, "B", 2, true}, {c, "C", 2, false}};
    const QList<InputDeviceInfo> allOut{{a, "A", 2, false}, {b, "B", 2, false}, {c, "C", 2, false}};
    // Losing the device list empties everything, and losing the stream count or name drops that
    // one device. The other reads degrade: without a stream configuration C stays with 0 channels,
    // and without a transport B stays but is no longer flagged as virtual.
    const Case cases[] = {
        {"device list", Op::devices, 0, {}, {}, {}},
        {"stream count", Op::streamCount, b, {"A", "C"}, {all[0], all[2]}, {allOut[0], allOut[2]}},
        {"name", Op::deviceName, a, {"B", "C"}, {all[1], all[2]}, {allOut[1], allOut[2]}},
        {"stream configuration",
         Op::streamConfiguration,
         c,
         {"A", "B", "C"},
         {all[0], all[1], {c, "C", 0, false}},
         {allOut[0], allOut[1], {c, "C", 0, false}}},
        {"transport",
         Op::transportType,
         b,
         {"A", "B", "C"},
         {all[0], {b, "B", 2, false}, all[2]},
         allOut},
    };
    // The same manager serves all rows, so each row also checks that refresh() replaces what the
    // previous one left. Failures are cleared at the end of a row, otherwise they would add up.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        hardware.failOperation(test.op, -50, test.object);
        manager.refresh();
        EXPECT_EQ(names(manager.inputDevices()), test.inputs);
        // Each device has streams in both directions, so the same names are expected on either
        // side.
        EXPECT_EQ(names(manager.outputDevices()), test.inputs);
        EXPECT_EQ(manager.inputDeviceInfos(), test.inputInfos);
        EXPECT_EQ(manager.outputDeviceInfos(), test.outputInfos);
        hardware.clearFailures();
    }
}

// -- Look-ups ---------------------------------------------------------------------------

TEST_F(SourceManagerTest, LookUpsReadTheHardwareAndFailSilently) {
    const AudioObjectID a = addDevice("A", {2, 2}, {2});
    const AudioObjectID b = addDevice("B", {1}, {});
    EXPECT_EQ(SourceManager::allDeviceIDs(hardware), (std::vector<AudioObjectID>{a, b}));
    EXPECT_EQ(SourceManager::deviceName(hardware, a), "A");
    EXPECT_EQ(SourceManager::deviceUID(hardware, b), "uid-B");
    EXPECT_EQ(SourceManager::channelCount(hardware, a, Scope::input), 4);
    EXPECT_EQ(SourceManager::channelCount(hardware, a, Scope::output), 2);
    EXPECT_EQ(SourceManager::channelCount(hardware, b, Scope::output), 0);
    // An ID that belongs to no device gives no value, the same answer as a failed read.
    EXPECT_EQ(SourceManager::deviceName(hardware, 4242), std::nullopt);

    hardware.failOperation(Op::devices, -1);
    hardware.failOperation(Op::deviceName, -2, a);
    hardware.failOperation(Op::deviceUID, -3, b);
    hardware.failOperation(Op::streamConfiguration, -4, a);
    EXPECT_TRUE(SourceManager::allDeviceIDs(hardware).empty());
    EXPECT_EQ(SourceManager::deviceName(hardware, a), std::nullopt);
    EXPECT_EQ(SourceManager::deviceName(hardware, b), "B");
    EXPECT_EQ(SourceManager::deviceUID(hardware, b), std::nullopt);
    // A failed read gives 0 and cannot be told apart from a direction without channels, such as
    // B's output above.
    EXPECT_EQ(SourceManager::channelCount(hardware, a, Scope::input), 0);
    // The UID of A is still readable, but the search walks the device list, and that read now
    // fails.
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "uid-A"), std::nullopt);
}

TEST_F(SourceManagerTest, FindDeviceByUIDMatchesExactlyTheFirstReadableUID) {
    const AudioObjectID a = addDevice("A", {2}, {});
    const AudioObjectID b = addDevice("B", {2}, {});
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "uid-B"), b);
    // Case matters and a prefix is not enough: "UID-B" and "uid-" both find nothing.
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "UID-B"), std::nullopt);
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "uid-"), std::nullopt);
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "nowhere"), std::nullopt);
    // A private aggregate is not in the device list, so it is never found.
    AggregateDescription hidden;
    hidden.name = "Hidden";
    hidden.uid = "hidden";
    hidden.isPrivate = true;
    ASSERT_TRUE(hardware.createAggregateDevice(hidden).ok());
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "hidden"), std::nullopt);

    // An unreadable UID is passed over without ending the search, so B is still found behind A.
    hardware.failOperation(Op::deviceUID, -1, a);
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "uid-A"), std::nullopt);
    EXPECT_EQ(SourceManager::findDeviceByUID(hardware, "uid-B"), b);
}

// The choice depends on names, ignoring case, and on list order. A Velmora device wins over
// BlackHole even when it was added later, and among several matches of one kind the first in the
// list is taken.
TEST_F(SourceManagerTest, TheVirtualMicrophoneIsTheFirstVelmoraElseTheFirstBlackHole) {
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), std::nullopt);
    addDevice("Speakers", {}, {2});
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), std::nullopt);
    const AudioObjectID blackHole = addDevice("BlackHole 2ch", {2}, {2}, kTransportVirtual);
    addDevice("blackhole 16ch", {16}, {16}, kTransportVirtual);
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), blackHole);

    // The DAW device plays into the user's interface: never the microphone.
    hardware.addDevice(
        {"Velmora DAW", SourceManager::dawDeviceUID, kTransportAggregate, {}, {2}, 48000, 512});
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), blackHole);

    // An aggregate with outputs only, which shows that neither the transport nor the lack of
    // inputs rules out a device whose name matches.
    const AudioObjectID other = addDevice("velmora other", {}, {2}, kTransportAggregate);
    const AudioObjectID mic = addDevice("VELMORA Virtual Microphone", {2}, {2}, kTransportVirtual);
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), other) << "the first by name";

    // Failures build up from here, each removing the current winner: first other, then mic, then
    // the whole list. The answer falls back from other to mic, to blackHole and finally to
    // nothing.
    hardware.failOperation(Op::deviceName, -1, other);
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), mic);
    hardware.failOperation(Op::deviceName, -1, mic);
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), blackHole);
    hardware.failOperation(Op::devices, -1);
    EXPECT_EQ(SourceManager::findVirtualMicDevice(hardware), std::nullopt);
}

// -- Publishing -------------------------------------------------------------------------

TEST_F(SourceManagerTest, RefreshAssignsAndNotifiesEveryListInOrderEvenUnchanged) {
    addApp(500, "Player", true);
    addDevice("Headset", {1}, {2});
    std::vector<std::string> order;
    // Connects one signal to a slot that first runs check and then records the name. The name and
    // check are captured by copy because the parameters are gone by the time a signal arrives;
    // order is captured by reference so that all slots write to one sequence.
    auto note = [&](const char* name, auto signal, auto check) {
        QObject::connect(&manager, signal, [&order, name, check] {
            EXPECT_TRUE(check()) << name << " notified before it was assigned";
            order.push_back(name);
        });
    };
    // One playing application and one device with both directions give each of the six lists
    // exactly one entry. On the first refresh a size of 1 is thus possible only if the list was
    // assigned before its signal.
    note("runningApps", &SourceManager::runningAppsChanged,
         [&] { return manager.runningApps().size() == 1; });
    note("playingPIDs", &SourceManager::playingPIDsChanged,
         [&] { return manager.playingPIDs().size() == 1; });
    note("inputDevices", &SourceManager::inputDevicesChanged,
         [&] { return manager.inputDevices().size() == 1; });
    note("inputDeviceInfos", &SourceManager::inputDeviceInfosChanged,
         [&] { return manager.inputDeviceInfos().size() == 1; });
    note("outputDevices", &SourceManager::outputDevicesChanged,
         [&] { return manager.outputDevices().size() == 1; });
    note("outputDeviceInfos", &SourceManager::outputDeviceInfosChanged,
         [&] { return manager.outputDeviceInfos().size() == 1; });

    manager.refresh();
    // Nothing has changed since the first call, yet all six signals are expected again in the same
    // order.
    manager.refresh();
    const std::vector<std::string> once{"runningApps",      "playingPIDs",   "inputDevices",
                                        "inputDeviceInfos", "outputDevices", "outputDeviceInfos"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(order, twice);
}

TEST_F(SourceManagerTest, TheListsReachQmlAsPlainValues) {
    addApp(500, "Player", true, ActivationPolicy::regular, QString("org.example.Player"));
    // Both applications play, so the name decides and Editor comes before Player. That puts Player
    // at index 1 below.
    addApp(400, "Editor", true);
    const AudioObjectID headset = addDevice("Headset", {1}, {2}, kTransportUSB);
    manager.refresh();

    const QVariantList apps = manager.property("runningApps").toList();
    ASSERT_EQ(apps.size(), 2);
    const QVariantMap player = apps[1].toMap();
    EXPECT_EQ(player["kind"], "app");
    EXPECT_EQ(player["id"], "app-org.example.Player-500");
    EXPECT_EQ(player["name"], "Player");
    EXPECT_EQ(player["pid"].toInt(), 500);
    EXPECT_EQ(player["bundleID"], "org.example.Player");
    // The pids were added as 500 and then 400, and a QSet has no order of its own, so the property
    // must sort them in ascending order.
    EXPECT_EQ(manager.property("playingPIDs").toList(), (QVariantList{400, 500}));

    // value(0) on an empty list yields an invalid QVariant and then an empty map, so a missing
    // device fails the checks instead of reading out of range.
    const QVariantMap input = manager.property("inputDevices").toList().value(0).toMap();
    EXPECT_EQ(input["kind"], "device");
    EXPECT_EQ(input["id"], "dev-" + QString::number(headset));
    EXPECT_EQ(input["deviceID"].toUInt(), headset);
    const QVariantMap info = manager.property("outputDeviceInfos").toList().value(0).toMap();
    EXPECT_EQ(info["deviceID"].toUInt(), headset);
    EXPECT_EQ(info["name"], "Headset");
    EXPECT_EQ(info["channels"].toLongLong(), 2);
    EXPECT_EQ(info["isVirtual"], false);
    EXPECT_EQ(manager.property("inputDeviceInfos").toList().size(), 1);
    EXPECT_EQ(manager.property("outputDevices").toList().size(), 1);
}

} // namespace
} // namespace velmora
