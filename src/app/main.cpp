#include "app/AudioBackend.h"
#include "app/VelmoraApp.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmora_UiPlugin)

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    // The tray keeps the application running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    velmora::VelmoraApp app(velmora::simulatedBackend(),
                            std::make_unique<velmora::UserDefaults>());
    app.launch();
    return QApplication::exec();
}
