// The Velmora side of bench/pipewire-routing, and the measuring tools it uses:
//
//   velmora-pipewire-bench signal FILE SECONDS     an impulse train (stereo WAV)
//   velmora-pipewire-bench silence FILE SECONDS
//   velmora-pipewire-bench route [--fx] PID...     the engine mixing those
//                                                  applications into the virtual
//                                                  microphone until SIGINT
//   velmora-pipewire-bench delay FILE              delay from channel 1 to
//                                                  channel 3 of a recording
#include "Signal.h"
#include "effects/EveryEffect.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/pipewire/PipeWireAudioHardware.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

using namespace velmora;

namespace {

constexpr double kRate = 48000;
// Impulses this far apart, far more than any route's delay.
constexpr std::size_t kImpulseSpacing = 12000;
constexpr std::size_t kSearchWindow = 9000;

bool writeStereo(const QString& path, const std::vector<float>& mono) {
    testing::Signal s;
    s.samples.reserve(mono.size() * 2);
    for (float v : mono) {
        s.samples.push_back(v);
        s.samples.push_back(v);
    }
    return testing::writeWav(path, s);
}

int signal(const QString& path, double seconds, bool silent) {
    std::vector<float> mono(std::size_t(seconds * kRate), 0.0f);
    if (!silent) {
        // Distinct heights, so that a missed impulse cannot pass for the next.
        for (std::size_t i = kImpulseSpacing / 2, n = 0; i < mono.size(); i += kImpulseSpacing, ++n)
            mono[i] = 0.3f + 0.1f * float(n % 5);
    }
    return writeStereo(path, mono) ? 0 : 1;
}

int delay(const QString& path) {
    const testing::Signal s = testing::readWav(path);
    if (s.channels < 3 || s.frames() == 0) {
        std::fprintf(stderr, "delay: %s is not a recording of 3 or more channels\n",
                     qPrintable(path));
        return 1;
    }
    auto at = [&](std::size_t frame, int channel) {
        return s.samples[frame * std::size_t(s.channels) + std::size_t(channel)];
    };
    std::vector<long> delays;
    for (std::size_t i = 0; i + kSearchWindow < s.frames(); ++i) {
        if (std::fabs(at(i, 0)) < 0.2f) continue;
        std::size_t best = i;
        for (std::size_t j = i; j < i + kSearchWindow; ++j) {
            if (std::fabs(at(j, 2)) > std::fabs(at(best, 2))) best = j;
        }
        if (std::fabs(at(best, 2)) > 0.02f) delays.push_back(long(best - i));
        i += kImpulseSpacing / 2;
    }
    if (delays.empty()) {
        std::printf("no impulses\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("%ld %ld %ld %zu\n", delays[delays.size() / 2], delays.front(), delays.back(),
                delays.size());
    return 0;
}

std::atomic<bool> interrupted{false};

int route(QCoreApplication& app, const QStringList& arguments) {
    bool fx = false;
    std::vector<std::int32_t> pids;
    for (const QString& a : arguments) {
        if (a == "--fx")
            fx = true;
        else
            pids.push_back(a.toInt());
    }
    QString error;
    auto hardware = PipeWireAudioHardware::connect(error);
    if (!hardware) {
        std::fprintf(stderr, "route: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    LinuxWorkspace workspace;
    AudioEngine engine(*hardware, workspace, defaults);
    engine.setStreamVolume(1.0f);
    for (std::int32_t pid : pids) {
        const AudioSource source = AudioSource::app(pid, QStringLiteral("App %1").arg(pid),
                                                    QStringLiteral("pid.%1").arg(pid));
        engine.add(source);
        if (fx) engine.setFX(everyEffect(), source);
    }
    engine.start();
    if (!engine.isRunning() || engine.lastError()) {
        std::fprintf(stderr, "route: %s\n", qPrintable(engine.lastError().value_or("not running")));
        return 1;
    }
    std::printf("running\n");
    std::fflush(stdout);
    std::signal(SIGINT, [](int) { interrupted = true; });
    std::signal(SIGTERM, [](int) { interrupted = true; });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (interrupted) app.quit();
    });
    poll.start(50);
    app.exec();
    engine.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == "signal" || command == "silence") {
        if (args.size() != 3) return 2;
        return signal(args[1], args[2].toDouble(), command == "silence");
    }
    if (command == "delay" && args.size() == 2) return delay(args[1]);
    if (command == "route") return route(app, args.mid(1));
    std::fprintf(
        stderr, "usage: velmora-pipewire-bench signal|silence FILE SECONDS | route [--fx] PID... | "
                "delay FILE\n");
    return 2;
}
