#pragma once

#include "ui/kit/GumMenuItem.h"

#include <QAction>
#include <QMenu>
#include <QObject>

namespace velmora {

class AppSettings;

// The tray item's menu: open the main window, open the settings, quit. Its
// titles follow the language setting.
class MenuBarShortcuts : public QObject {
    Q_OBJECT

public:
    explicit MenuBarShortcuts(const AppSettings& settings, QObject* parent = nullptr);

    QMenu& menu() { return menu_; }
    QAction& openAction() { return open_; }
    QAction& settingsAction() { return settings_; }
    QAction& quitAction() { return quit_; }
    // The same entries, dividers and shortcuts as a drawn menu, for the
    // main window's header when there is no tray.
    QList<GumMenuItem> menuItems();

signals:
    void openMainRequested();
    void openSettingsRequested();
    void quitRequested();

private:
    void translate();

    const AppSettings& appSettings_;
    QMenu menu_;
    QAction open_;
    QAction settings_;
    QAction quit_;
};

} // namespace velmora
