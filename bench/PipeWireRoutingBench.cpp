// The Velmora side of bench/pipewire-routing, and the measuring tools it uses:
//
//   velmora-pipewire-bench signal FILE SECONDS [SPACING [MARK]]
//                                                  speech-like sound with an
//                                                  impulse every SPACING frames,
//                                                  each marked by another MARK
//                                                  frames later (stereo WAV)
//   velmora-pipewire-bench silence FILE SECONDS
//   velmora-pipewire-bench route [--fx] PID...     the engine mixing those
//                                                  applications into the virtual
//                                                  microphone until SIGINT
//   velmora-pipewire-bench delay FILE...           per source, the delay from
//                                                  its channel to the last
//                                                  channel, over recordings
//                                                  of the same sources
//   velmora-pipewire-bench dropouts FILE           silences of the microphone
//                                                  (channel 2) of a recording,
//                                                  apart from those of the
//                                                  application (channel 1)
#include "ImpulseDelays.h"
#include "Signal.h"
#include "effects/EveryEffect.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/pipewire/PipeWireAudioHardware.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>

using namespace velmora;

namespace {

constexpr double kRate = 48000;
// Impulses this far apart, far more than any route's delay, and their marks
// this far behind them, unless told otherwise.
constexpr std::size_t kImpulseSpacing = 12000;
constexpr std::size_t kMark = 4;

bool writeStereo(const QString& path, const std::vector<float>& mono) {
    testing::Signal s;
    s.samples.reserve(mono.size() * 2);
    for (float v : mono) {
        s.samples.push_back(v);
        s.samples.push_back(v);
    }
    return testing::writeWav(path, s);
}

// Voiced syllables at about 4 Hz, a gliding fundamental with falling
// harmonics, loud enough that every source's compressor (threshold -30 dBFS)
// works on nearly every frame; `voice` moves the pitch and the rhythm so that
// sources differ.
void addSpeech(std::vector<float>& mono, std::size_t voice) {
    const double twoPi = 6.283185307179586;
    const double pitch = 110.0 + 17.0 * double(voice % 7);
    const double rhythm = 1.9 + 0.23 * double(voice % 5);
    double phase = 0.0;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / kRate;
        phase += twoPi * (pitch + 30.0 * std::sin(twoPi * 0.7 * t)) / kRate;
        double voiced = 0.0;
        for (int h = 1; h <= 12; ++h)
            voiced += std::sin(h * phase) / h;
        const double syllable = 0.2 + 0.8 * std::pow(std::fabs(std::sin(twoPi * rhythm * t)), 0.6);
        mono[i] += float(0.12 * syllable * voiced);
    }
}

int signal(const QString& path, double seconds, bool silent, std::size_t spacing,
           std::size_t mark) {
    std::vector<float> mono(std::size_t(seconds * kRate), 0.0f);
    if (!silent) {
        addSpeech(mono, spacing);
        // Distinct heights, so that a missed impulse cannot pass for the next.
        for (std::size_t i = spacing / 2, n = 0; i + mark < mono.size(); i += spacing, ++n) {
            mono[i] += 0.5f + 0.1f * float(n % 5);
            mono[i + mark] += 0.5f + 0.1f * float(n % 5);
        }
    }
    return writeStereo(path, mono) ? 0 : 1;
}

// One line per source channel (all but the last) of the recordings: the
// median, lowest and highest delay to the last channel and the number of
// impulses found, or "- - - 0" when none was.
int delay(const QStringList& paths) {
    std::vector<std::vector<long>> delays;
    for (const QString& path : paths) {
        const testing::Signal s = testing::readWav(path);
        if (s.channels < 2 || s.frames() < 3 ||
            (!delays.empty() && delays.size() != std::size_t(s.channels - 1))) {
            std::fprintf(stderr, "delay: %s is not a recording of the same 2 or more channels\n",
                         qPrintable(path));
            return 1;
        }
        const std::vector<std::vector<long>> found = bench::impulseDelays(s);
        delays.resize(found.size());
        for (std::size_t c = 0; c < found.size(); ++c)
            delays[c].insert(delays[c].end(), found[c].begin(), found[c].end());
    }
    bool any = false;
    for (std::vector<long>& d : delays) {
        if (d.empty()) {
            std::printf("- - - 0\n");
            continue;
        }
        any = true;
        std::sort(d.begin(), d.end());
        std::printf("%ld %ld %ld %zu\n", d[d.size() / 2], d.front(), d.back(), d.size());
    }
    return any ? 0 : 1;
}

// A run of at least this many frames this close to zero is a dropout: no
// steady tone stays there longer than a sample or two.
constexpr std::size_t kDropoutFrames = 48;
constexpr float kSilence = 1e-4f;

int dropouts(const QString& path) {
    const testing::Signal s = testing::readWav(path);
    if (s.channels != 2 || s.frames() < std::size_t(3 * kRate)) {
        std::fprintf(stderr, "dropouts: %s is not a stereo recording of 3 s or more\n",
                     qPrintable(path));
        return 1;
    }
    auto silent = [&](std::size_t frame, int channel) {
        return std::fabs(s.samples[frame * 2 + std::size_t(channel)]) < kSilence;
    };
    // The first second holds the links being made.
    const std::size_t begin = std::size_t(kRate);
    std::size_t ours = 0, theirs = 0, lost = 0;
    for (std::size_t i = begin; i < s.frames();) {
        if (!silent(i, 1)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool playerSilent = false;
        while (end < s.frames() && silent(end, 1)) {
            playerSilent = playerSilent || silent(end, 0);
            ++end;
        }
        if (end - i >= kDropoutFrames && end < s.frames()) {
            // A silence that ends the recording is the recorder stopping.
            (playerSilent ? theirs : ours) += 1;
            if (!playerSilent) lost += end - i;
            // When, to line up with another run's recording.
            std::printf("  at %.3f s: %.1f ms%s\n", double(i) / kRate,
                        double(end - i) * 1000.0 / kRate,
                        playerSilent ? ", the application silent too" : "");
        }
        i = end;
    }
    std::printf("Dropouts over %.1f s of the virtual microphone: %zu while the application "
                "played (%.1f ms lost), %zu while it was silent itself\n",
                double(s.frames() - begin) / kRate, ours, double(lost) * 1000.0 / kRate, theirs);
    return 0;
}

int route(QCoreApplication& app, const QStringList& arguments) {
    // SIGINT and SIGTERM end the run through a descriptor the event loop
    // watches: a polling timer would wake this process, and count in its CPU
    // time, where pw-loopback sleeps. Blocked before any thread starts, so
    // that every thread leaves them to the descriptor.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::fprintf(stderr, "route: signalfd: %s\n", std::strerror(errno));
        return 1;
    }
    QSocketNotifier stopped(stopFd, QSocketNotifier::Read);
    QObject::connect(&stopped, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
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
    std::printf("running %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);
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
        if (args.size() < 3 || args.size() > 5) return 2;
        const std::size_t spacing = args.size() >= 4
                                        ? std::max(args[3].toULong(), 2 * bench::kSearchWindow)
                                        : kImpulseSpacing;
        const std::size_t mark =
            args.size() == 5 ? std::clamp<std::size_t>(args[4].toULong(), 2, bench::kMaxMark / 2)
                             : kMark;
        return signal(args[1], args[2].toDouble(), command == "silence", spacing, mark);
    }
    if (command == "delay" && args.size() >= 2) return delay(args.mid(1));
    if (command == "dropouts" && args.size() == 2) return dropouts(args[1]);
    if (command == "route") return route(app, args.mid(1));
    std::fprintf(stderr,
                 "usage: velmora-pipewire-bench signal|silence FILE SECONDS [SPACING [MARK]] | "
                 "route [--fx] PID... | delay FILE... | dropouts FILE\n");
    return 2;
}
