#include "app/Platform.h"
#include "app/VelmoraApp.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_PanelPlugin)

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    // The tray keeps the application running with every window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    velmora::VelmoraApp app(velmora::desktopPlatform());
    app.launch();
    return QApplication::exec();
}
