// Thread CPU time of the engine's audio callbacks (taps, both renders) per
// second of audio, and the delay from a tap to the stream output, on the simulated
// hardware's manual clock.
#include "GatedHardware.h"
#include "effects/EveryEffect.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/sim/SimulatedWorkspace.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

constexpr std::uint32_t kBlock = 128;
constexpr std::uint64_t kRate = 48000;

// A whole number of cycles of a sine at peak `level`: played in a loop, it
// costs the simulation a copy per sample rather than a sine.
StereoSignal oneSecondOfSine(double frequency, float level) {
    std::vector<float> frames(2 * kRate);
    for (std::size_t i = 0; i < kRate; ++i)
        frames[2 * i] = frames[2 * i + 1] = Tone{frequency, level}.sample(i, double(kRate));
    return StereoSignal::looped(std::move(frames));
}

// A machine with `apps` playing applications, the virtual microphone and
// headphones, and an engine mixing every application.
struct Setup {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("settings.json")};
    SimulatedAudioHardware sim;
    bench::GatedHardware hardware{sim};
    SimulatedWorkspace workspace{sim};
    std::unique_ptr<AudioEngine> engine;
    AudioObjectID virtualMic = 0;

    Setup(int apps, bool effects, std::uint32_t tapBlock) {
        const AudioObjectID headphones = sim.addDevice(
            {"Headphones", "headphones", kTransportUSB, {}, {2}, double(kRate), kBlock});
        virtualMic = sim.addDevice({"Velmora Virtual Microphone",
                                    "velmora-vmic",
                                    kTransportVirtual,
                                    {2},
                                    {2},
                                    double(kRate),
                                    kBlock});
        sim.setDefaultOutputDevice(headphones);
        engine = std::make_unique<AudioEngine>(hardware, workspace, defaults);
        for (int i = 0; i < apps; ++i) {
            SimulatedProcess p;
            p.pid = 1000 + i;
            p.name = QString("App %1").arg(i);
            p.bundleIdentifier = QString("org.example.app%1").arg(i);
            p.playing = true;
            p.signal = oneSecondOfSine(110.0 * (i + 1), 0.05f);
            sim.addProcess(p);
            const AudioSource source = AudioSource::app(p.pid, *p.name, *p.bundleIdentifier);
            if (effects) engine->setFX(everyEffect(), source);
            engine->add(source);
        }
        engine->start();
        for (AudioObjectID aggregate : sim.aggregateDevices())
            sim.setBufferFrameSize(aggregate, tapBlock);
    }

    ~Setup() { engine.reset(); }
};

// Each run alternates quarter seconds of simulation with the engine's
// callbacks and without them, so that a change in the machine's load between
// the two halves mostly cancels; the difference is what the callbacks cost.
void measureCallbacks(int apps, bool effects) {
    Setup s(apps, effects, kBlock);
    s.sim.advance(kRate); // settle: first take-overs, reverb lines
    constexpr int kTurns = 16;
    constexpr std::uint64_t kTurnFrames = kRate / 4;
    const double seconds = double(kTurns * kTurnFrames) / double(kRate);
    auto simulate = [&](bool engineOn) {
        s.hardware.engineOn = engineOn;
        const double start = bench::threadCPUSeconds();
        s.sim.advance(kTurnFrames);
        return bench::threadCPUSeconds() - start;
    };
    std::vector<double> ratios;
    double simulationAlone = 0.0;
    for (int run = 0; run < 5; ++run) {
        double with = 0.0, without = 0.0;
        for (int turn = 0; turn < kTurns; ++turn) {
            with += simulate(true);
            without += simulate(false);
        }
        ratios.push_back(seconds / std::max(with - without, 1e-9));
        simulationAlone += without / 5;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("engine_callbacks_%dsrc_fx_%s: %.0f x realtime (%.0f-%.0f, 5 runs of %.0f s; "
                "the simulation alone %.1f ms per s)\n",
                apps, effects ? "on" : "off", ratios[2], ratios.front(), ratios.back(), seconds,
                simulationAlone * 1000.0 / seconds);
}

// Frames from a step entering the tap to the same step leaving the stream
// output, once the rings have settled.
void measureLatency(std::uint32_t tapBlock) {
    Setup s(1, false, tapBlock);
    s.sim.setProcessSignal(1000, StereoSignal::constant(0.0f, 0.0f));
    s.sim.advance(94 * 512); // about a second, ending on a block boundary of both sides
    s.sim.clearDeviceOutputs();
    s.sim.setProcessSignal(1000, StereoSignal::constant(0.5f, 0.5f)); // from the next tap block on
    s.sim.advance(kRate / 2);
    const std::vector<float> out = s.sim.deviceOutput(s.virtualMic, 0);
    std::size_t first = 0;
    while (first < out.size() && out[first] < 0.25f)
        ++first;
    std::printf("latency_tap_%u_output_%u: %zu frames\n", tapBlock, kBlock, first);
}

} // namespace

// With arguments SOURCES [on|off], only that measurement runs (for a profiler).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 2) {
        measureCallbacks(std::max(std::atoi(argv[1]), 1), argc >= 3 && std::strcmp(argv[2], "on") == 0);
        return 0;
    }
    for (bool effects : {false, true})
        for (int apps : {1, 4, 16})
            measureCallbacks(apps, effects);
    for (std::uint32_t tapBlock : {kBlock, 512u})
        measureLatency(tapBlock);
    return 0;
}
