// The Velmora side of bench/pipewire-responsiveness: how long starting the
// engine holds the main thread, on a server that answers and on one that
// does not.
//
//   velmora-pipewire-responsiveness healthy RUNS PID...
//   velmora-pipewire-responsiveness stuck RUNS SERVER_PID PID...
//
// Each run starts the engine with those applications as sources while a
// 1 ms timer ticks on the main thread. The main thread counts as blocked for
// the whole start() call and, afterwards, for every tick that came more than
// 2 ms late (by its lateness). "healthy" watches 2 s after start(); "stuck"
// stops the server (SIGSTOP, after connecting) and watches until the engine
// reports its error, then lets the server go on. One line per run:
//   healthy: start_ms blocked_ms longest_stall_ms meters_ms idle_blocked_ms idle_longest_ms
// where the idle figures are the same watch over 2 s without a start: what
// the machine itself costs the timer.
//   stuck:   start_ms blocked_ms longest_stall_ms error_ms ticks error
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/pipewire/PipeWireAudioHardware.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace velmora;

namespace {

constexpr double kTick = 1.0;       // ms
constexpr double kLateness = 2.0;   // ms a tick may come late without counting
constexpr qint64 kWatchMs = 2000;   // healthy: watched after start()
constexpr qint64 kGiveUpMs = 10000; // stuck: no error by then is a failure

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

struct Watch {
    double blocked = 0.0;
    double longest = 0.0;
    int ticks = 0;
};

// Runs the event loop with a 1 ms timer until `done()` or `limitMs`.
Watch watchMainThread(const std::function<bool(qint64 elapsedMs)>& done, qint64 limitMs) {
    Watch w;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = ms(now - last);
        last = now;
        ++w.ticks;
        w.longest = std::max(w.longest, gap);
        if (gap > kTick + kLateness) w.blocked += gap - kTick;
    });
    tick.start();
    while (!done(clock.elapsed()) && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return w;
}

int run(bool stuck, int runs, pid_t server, const QStringList& pidArgs) {
    QString error;
    auto hardware = PipeWireAudioHardware::connect(error);
    if (!hardware) {
        std::fprintf(stderr, "responsiveness: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("settings.json"));
    LinuxWorkspace workspace;
    hardware->setApplicationProcesses(workspace.applicationProcesses());
    AudioEngine engine(*hardware, workspace, defaults);
    QList<AudioSource> sources;
    for (const QString& pid : pidArgs)
        sources.append(AudioSource::app(pid.toInt(), "App " + pid, "pid." + pid));
    engine.setSources(sources);
    if (stuck && ::kill(server, SIGSTOP) != 0) {
        std::perror("responsiveness: stopping the server");
        return 1;
    }

    for (int r = 0; r < runs; ++r) {
        const Watch idle =
            stuck ? Watch{} : watchMainThread([](qint64) { return false; }, kWatchMs);
        QElapsedTimer clock;
        clock.start();
        engine.start();
        const double startMs = ms(clock.nsecsElapsed());
        if (!stuck) {
            if (!engine.isRunning()) {
                std::fprintf(stderr, "responsiveness: %s\n",
                             qPrintable(engine.lastError().value_or("not running")));
                return 1;
            }
            double metersMs = -1.0;
            const Watch w = watchMainThread(
                [&](qint64 elapsed) {
                    if (metersMs < 0 && engine.sourceLevels().size() == sources.size() &&
                        std::all_of(sources.begin(), sources.end(), [&](const AudioSource& s) {
                            return engine.sourceLevels().value(s.id()) > 0.0f;
                        }))
                        metersMs = ms(clock.nsecsElapsed());
                    return elapsed >= kWatchMs;
                },
                kWatchMs);
            std::printf("%.1f %.1f %.1f %.1f %.1f %.1f\n", startMs, startMs + w.blocked,
                        std::max(startMs, w.longest), metersMs, idle.blocked, idle.longest);
        } else {
            const Watch w =
                watchMainThread([&](qint64) { return engine.lastError().has_value(); }, kGiveUpMs);
            const double errorMs = ms(clock.nsecsElapsed());
            std::printf("%.1f %.1f %.1f %.1f %d %s\n", startMs, startMs + w.blocked,
                        std::max(startMs, w.longest), errorMs, w.ticks,
                        qPrintable(engine.lastError().value_or("none").replace(' ', '_')));
        }
        std::fflush(stdout);
        engine.stop();
        watchMainThread([](qint64) { return false; }, 500);
    }
    if (stuck) ::kill(server, SIGCONT);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 3 && args[0] == "healthy")
        return run(false, args[1].toInt(), 0, args.mid(2));
    if (args.size() >= 4 && args[0] == "stuck")
        return run(true, args[1].toInt(), pid_t(args[2].toInt()), args.mid(3));
    std::fprintf(stderr, "usage: velmora-pipewire-responsiveness healthy RUNS PID... | "
                         "stuck RUNS SERVER_PID PID...\n");
    return 2;
}
