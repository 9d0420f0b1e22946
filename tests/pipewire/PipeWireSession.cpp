/*
 * Runs a throwaway PipeWire setup through a helper script and points both this process and the
 * programs it launches at folders inside one temporary directory. Tools either run to their end
 * within a time limit or stay alive as owned clients, and recordings land in the same directory.
 * Clients take their environment from a copy that is filled in only when construction succeeds, so
 * construction comes first. Signals reach the server through a pid file in that directory.
 */
#include "PipeWireSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <csignal>

namespace velmora::testing {

namespace {

const char* const kVariables[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                  "PIPEWIRE_RUNTIME_DIR"};

QString script() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/scripts/pipewire-private");
}

} // namespace

// Exit code 3 leaves available_ false and this process's variables as they were. A timeout or
// another exit code sets available_ as well as failure_, so that the destructor still runs the
// stop script.
PipeWireSession::PipeWireSession() {
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    savedState_ = qgetenv("XDG_STATE_HOME");
    QProcess starter;
    const bool finished = startDaemons(starter);
    const QString output = QString::fromLocal8Bit(starter.readAllStandardError());
    if (finished && starter.exitCode() == 3) {
        failure_ = output.trimmed();
        return; // not installed: the tests skip
    }
    available_ = true;
    if (!finished || starter.exitCode() != 0) {
        // The prefix keeps failure_ non-empty even when the script printed nothing; PipeWireTest
        // takes an empty text for success.
        failure_ = "pipewire-private failed: " + output;
        return;
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.remove("PIPEWIRE_REMOTE");
    for (const char* name : kVariables) {
        // The QByteArray makes == compare the text; two plain char pointers would compare
        // addresses.
        const QString value = name == QByteArray("PIPEWIRE_RUNTIME_DIR") ? dir_.filePath("runtime")
                              : name == QByteArray("XDG_RUNTIME_DIR")    ? dir_.filePath("runtime")
                              : name == QByteArray("XDG_CONFIG_HOME")    ? dir_.filePath("config")
                                                                         : dir_.filePath("state");
        environment_.insert(name, value);
        qputenv(name, value.toLocal8Bit());
    }
    qunsetenv("PIPEWIRE_REMOTE");
}

PipeWireSession::~PipeWireSession() {
    if (available_) {
        signalServer("CONT"); // a stopped server would not take its end
        QProcess::execute(script(), {"stop", dir_.path()});
    }
    // Restored after the stop script has run, because that script inherits this process's
    // environment.
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    qputenv("XDG_STATE_HOME", savedState_);
    qunsetenv("PIPEWIRE_RUNTIME_DIR");
}

QString PipeWireSession::run(const QString& program, const QStringList& arguments,
                             int timeoutMs) const {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        // Past the limit the tool is killed and what it had printed by then is returned, so a
        // caller cannot tell a timeout from a normal end.
        process.kill();
        process.waitForFinished(1000);
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool PipeWireSession::succeeds(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(program, arguments);
    if (process.waitForFinished(20000))
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    process.kill();
    process.waitForFinished(1000);
    return false;
}

// unique_ptr calls its deleter only for a non-null pointer, so none is checked for here. The wait
// lets Qt collect the ended child before its QProcess goes.
void KillProcess::operator()(QProcess* process) const {
    process->kill();
    process->waitForFinished(3000);
    delete process;
}

Client PipeWireSession::start(const QString& program, const QStringList& arguments) const {
    // Players and recorders run their audio on an ordinary thread: where the
    // system allows it, give them real-time priority so that a busy machine
    // does not make them miss cycles.
    static const bool realTime = QProcess::execute("chrt", {"-f", "20", "true"}) == 0;
    Client process(new QProcess());
    process->setProcessEnvironment(environment_);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nobody reads a long-running client's output, so it is discarded rather than collected in
    // memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    // chrt replaces itself with the program, so processId() is the program's own PID either way.
    // Recorder::stop and PipeWireTest::processOf depend on that.
    if (realTime)
        process->start("chrt", QStringList{"-f", "20", program} + arguments);
    else
        process->start(program, arguments);
    process->waitForStarted(20000);
    return process;
}

Client PipeWireSession::play(const QString& file, const QStringList& extra) const {
    const QStringList args = {"-P", "{ application.name = \"Tone\" node.name = \"tone_player\" }"};
    return start("pw-play", args + extra + QStringList{path(file)});
}

// The random name keeps several recordings of one session apart in its folder.
Recorder::Recorder(const PipeWireSession& session, const QString& target, bool sink)
    : file_(session.path(QUuid::createUuid().toString(QUuid::Id128) + ".wav")) {
    QStringList args = {"--target", target,  "--format",   "f32",
                        "--rate",   "48000", "--channels", "2"};
    if (sink)
        args << "-P"
             << "{ stream.capture.sink = true }";
    process_ = session.start("pw-record", args << file_);
}

// SIGINT, unlike a kill, lets pw-record end by itself and close its file before readWav opens it.
Signal Recorder::stop() {
    ::kill(pid_t(process_->processId()), SIGINT);
    process_->waitForFinished(20000);
    return readWav(file_);
}

// The wait also gives false when the script could not be launched, not only on a timeout.
bool PipeWireSession::startDaemons(QProcess& starter) const {
    starter.start(script(),
                  {"start", dir_.path(), QString::number(QCoreApplication::applicationPid())});
    return starter.waitForFinished(30000);
}

bool PipeWireSession::restartServer() {
    QProcess starter;
    return startDaemons(starter) && starter.exitCode() == 0;
}

// Without a readable pid file no signal is sent and the caller is not told.
void PipeWireSession::signalServer(const char* signal) const {
    QFile pidFile(dir_.filePath("pipewire.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) return;
    // The pid file names the `timeout` wrapper; its child is the server.
    const QString wrapper = QString::fromLatin1(pidFile.readAll()).trimmed();
    QProcess::execute("pkill", {QStringLiteral("-%1").arg(signal), "-P", wrapper});
}

void PipeWireSession::killServer() {
    signalServer("KILL");
}

void PipeWireSession::pauseServer(bool paused) {
    signalServer(paused ? "STOP" : "CONT");
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // One last check after the deadline, as the condition may have come true during the final
        // sleep.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace velmora::testing
