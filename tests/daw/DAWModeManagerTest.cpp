/*
 * Checks how DAWModeManager turns two saved settings, a switch and the UID of an interface, into
 * one public aggregate device that joins the interface with the virtual microphone. The manager
 * reads the settings when it is constructed and writes them when they change, so launching another
 * one on the same hardware and settings plays the part of a restart. The aggregate outlives its
 * manager and is found again by its fixed UID. Failures end up in lastError() and leave the switch
 * as it was.
 */
#include "daw/DAWModeManager.h"

#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "sources/SourceManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velmora {
namespace {

using Operation = SimulatedAudioHardware::Operation;

// Describes a device with one stereo output stream and, on request, one stereo input stream.
SimulatedDevice device(const QString& name, const QString& uid, std::uint32_t transport,
                       bool hasInput = false) {
    SimulatedDevice d;
    d.name = name;
    d.uid = uid;
    d.transportType = transport;
    d.outputStreams = {2};
    if (hasInput) d.inputStreams = {2};
    return d;
}

// The hardware and the settings belong to the fixture and the managers to the test bodies, so both
// outlive every manager and carry state from one launch to the next.
class DAWModeTest : public ::testing::Test {
protected:
    DAWModeTest() {
        speakers =
            hardware.addDevice(device("Haut-parleurs", "builtin-speakers", kTransportBuiltIn));
        interface = hardware.addDevice(device("Scarlett 2i2", "usb-scarlett", kTransportUSB, true));
        mic = addMic();
        hardware.setDefaultOutputDevice(speakers);
    }

    // Kept apart from the constructor because a test unplugs the microphone and plugs it in again,
    // which calls for a new ID.
    AudioObjectID addMic() {
        return hardware.addDevice(
            device("Velmora Virtual Microphone", "velmora-mic", kTransportVirtual, true));
    }

    std::unique_ptr<DAWModeManager> launch() {
        return std::make_unique<DAWModeManager>(hardware, defaults);
    }

    // The listed devices with the DAW device's UID.
    std::vector<AudioObjectID> dawDevices() {
        // Searches by UID instead of asking a manager for its ID, so leftovers of earlier managers
        // and duplicates are seen too.
        std::vector<AudioObjectID> found;
        for (AudioObjectID id : SourceManager::allDeviceIDs(hardware))
            if (SourceManager::deviceUID(hardware, id) == DAWModeManager::aggregateUID)
                found.push_back(id);
        return found;
    }

    SimulatedAudioHardware hardware;
    // Must stay above `defaults`, whose initializer needs the directory's path. Members are
    // destroyed in reverse order, so the directory goes after the settings.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    AudioObjectID speakers = 0, interface = 0, mic = 0;
};

TEST_F(DAWModeTest, FirstLaunchIsOffAndBuildsNothing) {
    auto daw = launch();
    EXPECT_FALSE(daw->enabled());
    EXPECT_FALSE(daw->interfaceUID());
    EXPECT_FALSE(daw->lastError());
    EXPECT_TRUE(dawDevices().empty());
    EXPECT_FALSE(defaults.contains("dawMode.enabled")) << "nothing written until changed";
    EXPECT_FALSE(defaults.contains("dawMode.interfaceUID"));
}

TEST_F(DAWModeTest, SwitchingOnBuildsThePublicStackedAggregate) {
    auto daw = launch();
    // While the mode is off, picking an interface only stores the choice.
    daw->setInterfaceUID(QString("usb-scarlett"));
    EXPECT_TRUE(dawDevices().empty()) << "nothing is built while off";
    daw->setEnabled(true);

    const auto devices = dawDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(daw->aggregateID(), devices[0]);
    EXPECT_EQ(SourceManager::deviceName(hardware, devices[0]), "Velmora DAW");
    EXPECT_FALSE(daw->lastError());

    // The whole description is compared, so a change in a field not set here is noticed as well.
    // The interface is both the main device and the first sub-device, and the flag is set for the
    // microphone alone.
    AggregateDescription expected;
    expected.name = "Velmora DAW";
    expected.uid = "app.velmora.daw.aggregate";
    expected.isPrivate = false;
    expected.stacked = true;
    expected.mainSubDeviceUID = "usb-scarlett";
    expected.subDevices = {{"usb-scarlett", false}, {"velmora-mic", true}};
    EXPECT_EQ(hardware.aggregateDescription(devices[0]), expected);
    EXPECT_EQ(defaults.boolean("dawMode.enabled"), true);
    EXPECT_EQ(defaults.string("dawMode.interfaceUID"), "usb-scarlett");

    // Switching off destroys the device but keeps the saved interface for the next time.
    daw->setEnabled(false);
    EXPECT_TRUE(dawDevices().empty());
    EXPECT_EQ(daw->aggregateID(), 0u);
    EXPECT_EQ(defaults.boolean("dawMode.enabled"), false);
    EXPECT_EQ(defaults.string("dawMode.interfaceUID"), "usb-scarlett");
}

// A default output that is virtual or an aggregate is passed over. That is no error: the mode
// stays on, with no interface and nothing built.
TEST_F(DAWModeTest, SwitchingOnWithoutInterfaceTakesTheDefaultOutputUnlessVirtual) {
    struct Case {
        const char* name;
        std::uint32_t transport;
        bool taken;
    };
    const Case cases[] = {
        {"Casque", kTransportBuiltIn, true},
        {"Loopback", kTransportVirtual, false},
        {"Multi-sortie", kTransportAggregate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QString(c.name) + "-uid";
        // Forgets the interface adopted in the previous round, which would otherwise be used
        // instead of the default output.
        defaults.remove("dawMode.interfaceUID");
        const AudioObjectID output = hardware.addDevice(device(c.name, uid, c.transport));
        hardware.setDefaultOutputDevice(output);
        auto daw = launch();
        QSignalSpy interfaceChanged(daw.get(), &DAWModeManager::interfaceUIDChanged);
        daw->setEnabled(true);
        if (c.taken) {
            EXPECT_EQ(daw->interfaceUID(), uid);
            EXPECT_EQ(defaults.string("dawMode.interfaceUID"), uid);
            // Adopting the default output counts as a change of interface and is announced once.
            EXPECT_EQ(interfaceChanged.count(), 1);
            EXPECT_EQ(dawDevices().size(), 1u);
        } else {
            EXPECT_FALSE(daw->interfaceUID());
            EXPECT_FALSE(defaults.contains("dawMode.interfaceUID"));
            EXPECT_TRUE(dawDevices().empty());
        }
        EXPECT_FALSE(daw->lastError());
        EXPECT_TRUE(daw->enabled());
        // The settings are shared by the rounds, so a switch left on would make the next launch
        // start with the mode on. The output is then unplugged to leave the hardware as it was.
        daw->setEnabled(false);
        hardware.removeDevice(output);
    }
}

TEST_F(DAWModeTest, NoDefaultOutputBuildsNothing) {
    // An unreadable default output is treated like an unsuitable one: no interface, no device and
    // no error.
    hardware.failOperation(Operation::defaultOutputDevice, -1);
    auto daw = launch();
    daw->setEnabled(true);
    EXPECT_FALSE(daw->interfaceUID());
    EXPECT_TRUE(dawDevices().empty());
    EXPECT_FALSE(daw->lastError());
}

TEST_F(DAWModeTest, PickingAnotherInterfaceReplacesTheAggregate) {
    auto daw = launch();
    daw->setInterfaceUID(QString("usb-scarlett"));
    daw->setEnabled(true);
    const AudioObjectID first = daw->aggregateID();

    daw->setInterfaceUID(QString("builtin-speakers"));
    const auto devices = dawDevices();
    ASSERT_EQ(devices.size(), 1u);
    // A new ID shows that the aggregate was destroyed and built anew, not altered in place.
    EXPECT_NE(devices[0], first);
    EXPECT_EQ(hardware.aggregateDescription(devices[0])->mainSubDeviceUID, "builtin-speakers");
    EXPECT_EQ(SourceManager::deviceName(hardware, devices[0]), "Velmora DAW");

    // The empty entry of the menu: no interface, no aggregate.
    daw->setProperty("interfaceUID", QString());
    EXPECT_FALSE(daw->interfaceUID());
    EXPECT_FALSE(defaults.contains("dawMode.interfaceUID"));
    EXPECT_TRUE(dawDevices().empty());
    EXPECT_TRUE(daw->enabled());
}

TEST_F(DAWModeTest, ModeLeftOnRebuildsAtLaunchAndALeftoverIsRemovedByUID) {
    auto first = launch();
    first->setInterfaceUID(QString("usb-scarlett"));
    first->setEnabled(true);
    const AudioObjectID before = first->aggregateID();
    first.reset(); // quitting keeps the public device

    // The same ID is still listed, so destroying the manager did not touch the device.
    ASSERT_EQ(dawDevices(), std::vector<AudioObjectID>{before});
    auto second = launch();
    EXPECT_TRUE(second->enabled());
    ASSERT_EQ(dawDevices().size(), 1u) << "the leftover is replaced, not duplicated";
    // The launch replaced the leftover by a device of its own, hence the new ID.
    EXPECT_NE(dawDevices()[0], before);
    second.reset();

    // A run that did not build it still removes it when switched off.
    defaults.setBoolean("dawMode.enabled", false);
    auto third = launch();
    EXPECT_EQ(third->aggregateID(), 0u);
    // The mode is already off and the manager holds no ID, yet the call must not return early: it
    // has to find the device by UID and remove it.
    third->setEnabled(false);
    EXPECT_TRUE(dawDevices().empty());
}

// Goes through the failures in turn on one manager: creation refused, microphone missing,
// microphone without a readable UID, and at last a success.
TEST_F(DAWModeTest, FailuresAreReportedInFrenchAndKeepTheModeOn) {
    auto daw = launch();
    daw->setInterfaceUID(QString("usb-scarlett"));

    hardware.failOperation(Operation::createAggregateDevice, -50);
    daw->setEnabled(true);
    EXPECT_EQ(daw->lastError(), QString("Création du device DAW refusée (err -50)"));
    // The property must show the same text as the getter.
    EXPECT_EQ(daw->property("lastError"), "Création du device DAW refusée (err -50)");
    EXPECT_EQ(daw->aggregateID(), 0u);
    EXPECT_TRUE(daw->enabled());

    // Switching off reports nothing and leaves the text alone.
    daw->setEnabled(false);
    EXPECT_EQ(daw->lastError(), QString("Création du device DAW refusée (err -50)"));

    // The refusal is lifted first, so that the missing microphone is the only cause left.
    hardware.clearFailures();
    hardware.removeDevice(mic);
    daw->setEnabled(true);
    EXPECT_EQ(daw->lastError(), QString("Driver Velmora introuvable"));
    EXPECT_TRUE(dawDevices().empty());

    mic = addMic();
    // The failure is tied to the microphone's ID, so the UIDs of the other devices stay readable.
    // The ID is the new one, stored on the line above.
    hardware.failOperation(Operation::deviceUID, -1, mic);
    // The mode is still on, so create() tries again without going through the switch.
    daw->create();
    EXPECT_EQ(daw->lastError(), QString("Driver Velmora introuvable"))
        << "a virtual microphone without a readable UID counts as missing";

    hardware.clearFailures();
    daw->create();
    EXPECT_FALSE(daw->lastError()) << "a later success clears the error";
    EXPECT_EQ(dawDevices().size(), 1u);
}

// The saved UID goes into the description without a check that such a device is present, so the
// aggregate is built even while the interface is unplugged.
TEST_F(DAWModeTest, AnUnpluggedInterfaceIsPassedAsItIs) {
    auto daw = launch();
    daw->setInterfaceUID(QString("gone-interface"));
    daw->setEnabled(true);
    const auto devices = dawDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(hardware.aggregateDescription(devices[0])->subDevices.front().uid, "gone-interface");
}

} // namespace
} // namespace velmora
