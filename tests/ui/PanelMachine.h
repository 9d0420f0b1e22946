/*
 * Builds the simulated machine and wires the real settings, translator, audio engine and source
 * list to it. Later members take references to the hardware, the defaults or the settings, so the
 * declaration order is the order they must be built in, and they are taken down in reverse. The
 * constructor changes process-wide state, the installed translator and the theme, which the
 * destructor undoes.
 */
#pragma once

#include "daw/DAWModeManager.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAppearance.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedLoginItem.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "settings/AppSettings.h"
#include "settings/Translator.h"
#include "sources/SourceManager.h"
#include "ui/kit/Theme.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <memory>

namespace velmora::testing {

// The shared model objects of the application on a simulated machine: its
// speakers, headphones, the virtual microphone, a microphone, a four-channel
// interface, and two playing applications. The interface's texts follow the
// language through the translator, and the theme follows the appearance, as
// in the application.
struct PanelMachine {
    static constexpr std::int32_t kMusicPID = 601;
    static constexpr std::int32_t kCallPID = 602;

    explicit PanelMachine(QQmlEngine& qml) {
        hardware.setDefaultOutputDevice(speakers);
        addApp(kMusicPID, "Music");
        addApp(kCallPID, "Call");
        QCoreApplication::installTranslator(&translator);
        QObject::connect(&settings, &AppSettings::languageChanged, &qml, &QQmlEngine::retranslate);
        // The settings object is also the context, so the connection, which captures this, ends
        // when settings is destroyed.
        QObject::connect(&settings, &AppSettings::darkChanged, &settings,
                         [this] { Theme::instance().setDark(settings.dark()); });
        // Must follow both connections: the settings apply themselves through a posted event, and
        // if it were delivered earlier, their signals would reach nobody.
        QCoreApplication::sendPostedEvents(); // the settings' first apply
    }

    ~PanelMachine() {
        QCoreApplication::removeTranslator(&translator);
        // Theme is a single shared object, so a dark test would otherwise leave the next one dark.
        Theme::instance().setDark(false);
    }

    void addApp(std::int32_t pid, const QString& name) {
        SimulatedProcess p;
        p.pid = pid;
        p.name = name;
        // Music becomes org.example.Music; tests build the same identifier when they compare
        // sources.
        p.bundleIdentifier = "org.example." + name;
        p.playing = true;
        p.signal = StereoSignal::sine(440.0, 0.3f);
        hardware.addProcess(p);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    SimulatedAudioHardware hardware;
    AudioObjectID speakers = hardware.addDevice(
        {"Built-in Output", "builtin-out", kTransportBuiltIn, {}, {2}, 48000.0, 512});
    AudioObjectID headphones =
        hardware.addDevice({"Headphones", "headphones", kTransportUSB, {}, {2}, 48000.0, 512});
    AudioObjectID virtualMic = hardware.addDevice(
        {"Velmora Virtual Microphone", "velmora-vmic", kTransportVirtual, {2}, {2}, 48000.0, 512});
    // Input channels come before output channels: {1} and {} make a mono microphone with no
    // output.
    AudioObjectID microphone = hardware.addDevice(
        {"Built-in Microphone", "builtin-mic", kTransportBuiltIn, {1}, {}, 48000.0, 512});
    AudioObjectID interface =
        hardware.addDevice({"Scarlett 4i4", "scarlett-4i4", kTransportUSB, {4}, {4}, 48000.0, 512});
    SimulatedWorkspace workspace{hardware};
    SimulatedLoginItem loginItem;
    SimulatedAppearance desktop;
    AppSettings settings{defaults, desktop};
    Translator translator{settings};
    AudioEngine engine{hardware, workspace, defaults};
    SourceManager sources{hardware, workspace};
    DAWModeManager dawMode{hardware, defaults};
};

} // namespace velmora::testing
