#pragma once

#include "capture/SourceCapture.h"
#include "engine/AudioEngine.h"
#include "engine/MonitoringDevice.h"
#include "engine/OutputEngine.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedAudioGraph.h"
#include "platform/sim/SimulatedAudioHardware.h"
#include "platform/sim/SimulatedWorkspace.h"
#include "rt/LevelMeter.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"

#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

namespace velmora::testing {

// A simulated machine for the engine: speakers (the default output),
// headphones, the virtual microphone, a mono microphone and an 8-output
// interface; two applications that play; settings in a temporary file.
struct EngineMachine {
    static constexpr std::int32_t kMusicPID = 601;
    static constexpr std::int32_t kCallPID = 602;

    QTemporaryDir dir;
    QString settingsPath = dir.filePath("settings.json");
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(settingsPath);

    SimulatedAudioHardware hardware;
    SimulatedWorkspace workspace{hardware};
    AudioObjectID speakers = hardware.addDevice(
        {"Built-in Output", "builtin-out", kTransportBuiltIn, {}, {2}, 48000.0, 512});
    AudioObjectID headphones =
        hardware.addDevice({"Headphones", "headphones", kTransportUSB, {}, {2}, 48000.0, 512});
    AudioObjectID virtualMic = hardware.addDevice(
        {"Velmora Virtual Microphone", "velmora-vmic", kTransportVirtual, {2}, {2}, 48000.0, 512});
    AudioObjectID microphone = hardware.addDevice(
        {"Built-in Microphone", "builtin-mic", kTransportBuiltIn, {1}, {}, 48000.0, 512});
    AudioObjectID interface =
        hardware.addDevice({"Studio Interface", "studio-8", kTransportUSB, {}, {8}, 48000.0, 512});

    AudioSource music = AudioSource::app(kMusicPID, "Music", "org.example.Music");
    AudioSource call = AudioSource::app(kCallPID, "Call", "org.example.Call");
    AudioSource mic = AudioSource::device(microphone, "Built-in Microphone");

    // Made on first use, so that a test can plant settings before.
    std::unique_ptr<AudioEngine> engine;

    explicit EngineMachine(
        SimulatedAudioHardware::Clock clock = SimulatedAudioHardware::Clock::manual)
        : hardware(clock) {
        hardware.setDefaultOutputDevice(speakers);
        addApp(kMusicPID, "Music", StereoSignal::sine(440.0, 0.3f));
        addApp(kCallPID, "Call", StereoSignal::sine(1000.0, 0.2f));
    }

    ~EngineMachine() { engine.reset(); } // graphs go before the hardware

    void addApp(std::int32_t pid, const QString& name, const StereoSignal& signal) {
        SimulatedProcess p;
        p.pid = pid;
        p.name = name;
        p.bundleIdentifier = "org.example." + name;
        p.playing = true;
        p.signal = signal;
        hardware.addProcess(p);
    }

    AudioEngine& make() {
        if (!engine) engine = std::make_unique<AudioEngine>(hardware, workspace, *defaults);
        return *engine;
    }

    // A fresh engine over a fresh reading of the same settings file: what a
    // relaunch sees.
    AudioEngine& relaunch() {
        engine.reset();
        defaults = std::make_unique<UserDefaults>(settingsPath);
        return make();
    }

    // The last `frames` samples that reached a device's output channel.
    std::vector<float> tail(AudioObjectID device, std::uint32_t channel, std::size_t frames) const {
        const std::vector<float> all = hardware.deviceOutput(device, channel);
        if (all.size() < frames) return all;
        return {all.end() - std::ptrdiff_t(frames), all.end()};
    }
};

// Peak amplitude of the sine at `frequency` in `samples` (48 kHz); exact when
// the window holds whole periods.
inline double amplitudeAt(const std::vector<float>& samples, double frequency) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) *
               std::polar(1.0, -2.0 * std::numbers::pi * frequency * double(i) / 48000.0);
    return 2.0 * std::abs(sum) / double(samples.size());
}

inline float peakOf(const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float x : samples)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

} // namespace velmora::testing

namespace velmora {

// The engine's timers, which no caller but a test touches.
struct AudioEngineTestHook {
    static QTimer& meterTimer(AudioEngine& engine) { return engine.meterTimer_; }
    static QTimer& restartTimer(AudioEngine& engine) { return engine.restartTimer_; }
    static QTimer& rebindTimer(AudioEngine& engine) { return engine.rebindTimer_; }
};

} // namespace velmora
