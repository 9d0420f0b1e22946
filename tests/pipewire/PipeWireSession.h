#pragma once

#include "Signal.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace velmora::testing {

// A client process, killed when it goes.
struct KillProcess {
    void operator()(QProcess* process) const;
};
using Client = std::unique_ptr<QProcess, KillProcess>;

// A private PipeWire and WirePlumber for one test (scripts/pipewire-private):
// a temporary runtime directory, "Test Headphones" as the default sink and the
// virtual microphone, both null devices. This process is pointed at it while
// the session lives; the clients it starts are too.
class PipeWireSession {
public:
    PipeWireSession();
    ~PipeWireSession(); // stops both daemons
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // False with the reason when the PipeWire programs are not installed.
    bool available() const { return available_; }
    // Set when they are installed but did not start.
    const QString& failure() const { return failure_; }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Runs a tool to its end (bounded) and returns what it printed.
    QString run(const QString& program, const QStringList& arguments, int timeoutMs = 20000) const;
    // Runs a tool to its end (bounded); true when it exited with 0.
    bool succeeds(const QString& program, const QStringList& arguments) const;
    // Starts a client; it is killed when the returned object goes.
    Client start(const QString& program, const QStringList& arguments) const;
    // The server goes away as if it had crashed.
    void killServer();
    // The server stops answering (SIGSTOP) and goes on again (SIGCONT); it
    // always goes on before the session ends.
    void pauseServer(bool paused);
    // Starts both daemons again in the same folders, as a user restarting
    // them; true once they are ready.
    bool restartServer();
    // `pw-dump` as text, for leftovers.
    QString dump() const { return run("pw-dump", {}); }
    // An application playing a sound file of the session's folder to the
    // default sink, or where `extra` options say.
    Client play(const QString& file, const QStringList& extra = {}) const;

private:
    bool startDaemons(QProcess& starter) const; // scripts/pipewire-private start; false on timeout
    void signalServer(const char* signal) const;

    QTemporaryDir dir_;
    QProcessEnvironment environment_;
    QByteArray savedRuntime_, savedConfig_, savedState_;
    bool available_ = false;
    QString failure_;
};

// A recorder on a device, started at construction: the virtual microphone,
// or with `sink` a sink's monitor (what reaches the headphones).
class Recorder {
public:
    Recorder(const PipeWireSession& session, const QString& target, bool sink = false);
    // Stops the recorder and reads what it wrote.
    Signal stop();

private:
    QString file_;
    Client process_;
};

// Runs the event loop until `done()` holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs);

} // namespace velmora::testing
