#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantMap>
#include <memory>

class QTranslator;

namespace velmora {

class RemoteControl;

// Velmora's command line: no option launches the application (or shows the
// running one); the options drive the running instance through its control
// interface, --start, --preset and --settings launching one when none runs.
// Every text is in `language`, French first.
class CommandLine {
public:
    enum class Action {
        launch,
        start,
        stop,
        toggle,
        preset,
        mute,
        unmute,
        toggleMute,
        list,
        settings,
        help,
        version
    };
    // The process's exit status.
    enum Exit { ok = 0, failed = 1, badUsage = 2, notRunning = 3 };

    explicit CommandLine(QString language);
    ~CommandLine();

    // False on bad usage; usageError() then says why.
    bool parse(const QStringList& arguments);
    Action action() const { return action_; }
    // The option's value: a preset's name or a source's key.
    QString value() const { return value_; }
    // Whether the action starts an instance when none runs.
    bool launches() const;

    QString usageError() const;
    QString helpText() const;
    QString versionText() const;
    QString notRunningText() const;

    // Runs the action on the running instance: prints what it lists or the
    // error it gets back, and gives the exit status.
    Exit run(RemoteControl& remote, QTextStream& out, QTextStream& err) const;
    // `--list`'s lines from the interface's properties: each source's key and
    // name, then each preset's name, tab-separated, one a line.
    QString listText(const QVariantMap& properties) const;

private:
    QString t(const QString& text) const;

    QString language_;
    std::unique_ptr<QTranslator> parserTexts_;
    QCommandLineParser parser_;
    QCommandLineOption start_, stop_, toggle_, preset_, mute_, unmute_, toggleMute_, list_,
        settings_, help_, version_;
    Action action_ = Action::launch;
    QString value_;
    QString error_;
};

} // namespace velmora
