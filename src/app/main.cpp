#include "app/CommandLine.h"
#include "app/Platform.h"
#include "app/QuickBackend.h"
#include "app/RemoteControl.h"
#include "app/SingleInstance.h"
#include "app/VelmoraApp.h"
#include "app/VelmoraService.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velmora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_PanelPlugin)

namespace {

using velmora::CommandLine;

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The first launch: the application itself, with the action asked for
// carried out once it is up.
int runApplication(CommandLine& command, QDBusConnection bus, QTextStream& err) {
    // The tray keeps the application running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    velmora::VelmoraApp app(velmora::desktopPlatform());
    velmora::VelmoraService service(app, bus);
    if (bus.isConnected()) service.exportObject();
    app.launch();
    // After the launch's own restore of the active preset.
    QTimer::singleShot(0, &service, [&] {
        velmora::VelmoraService::Result result;
        if (command.action() == CommandLine::Action::start) result = service.start();
        if (command.action() == CommandLine::Action::preset)
            result = service.applyPreset(command.value());
        if (command.action() == CommandLine::Action::settings) result = service.showSettings();
        if (result) err << result->message << Qt::endl;
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));

    // Only what may become the application needs a display.
    const QStringList rawArguments = argumentList(argc, argv);
    const bool mayLaunch = [&] {
        CommandLine peek(QStringLiteral("fr"));
        return peek.parse(rawArguments) && peek.launches();
    }();
    if (mayLaunch) velmora::chooseQuickBackend(argc, argv);
    std::unique_ptr<QCoreApplication> application =
        mayLaunch ? std::make_unique<QApplication>(argc, argv)
                  : std::make_unique<QCoreApplication>(argc, argv);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString language =
        velmora::UserDefaults().string(QStringLiteral("language")).value_or(QStringLiteral("fr"));
    CommandLine command(language);
    if (!command.parse(QCoreApplication::arguments())) {
        err << command.usageError() << Qt::endl;
        return CommandLine::badUsage;
    }
    if (command.action() == CommandLine::Action::help) {
        out << command.helpText();
        return CommandLine::ok;
    }
    if (command.action() == CommandLine::Action::version) {
        out << command.versionText() << Qt::endl;
        return CommandLine::ok;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    velmora::RemoteControl remote(bus);
    if (!command.launches()) return command.run(remote, out, err);

    velmora::SingleInstance instance(bus);
    if (instance.acquire()) return runApplication(command, bus, err);
    // Another instance runs. Without a bus it cannot be reached: nothing to
    // say, the user sees the running one.
    if (!bus.isConnected()) return CommandLine::ok;
    return command.run(remote, out, err);
}
