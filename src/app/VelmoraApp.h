#pragma once

#include "app/MenuBarLabel.h"
#include "app/MenuBarShortcuts.h"
#include "app/Platform.h"
#include "platform/linux/DesktopEntryChooser.h"

#include <QObject>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <memory>

namespace velmora {

class AppSettings;
class AudioEngine;
class ContentWindow;
class DAWModeManager;
class EnginePresets;
class MainPanelModel;
class PresetStore;
class SettingsModel;
class SourceManager;
class Translator;

// The application: the platform it runs on, the five shared model
// objects, created once and kept for the whole run, the tray item and the
// two windows (the main window "main" and the settings window), at most one
// of each. The settings window is made anew each time it opens after being
// closed. Lives on the main thread of a QApplication.
class VelmoraApp : public QObject {
    Q_OBJECT

public:
    explicit VelmoraApp(Platform platform);
    ~VelmoraApp() override;

    // Shows the tray item, or the main window when the desktop has no tray;
    // once the tray item is up, restores the active preset (once per run).
    // Without a tray the main window is the application: its header holds
    // the tray menu's entries and closing it quits.
    void launch();

    void openMainWindow();
    void openSettingsWindow();

    AudioEngine& engine() { return *engine_; }
    SourceManager& sources() { return *sources_; }
    PresetStore& presetStore() { return *presetStore_; }
    AppSettings& settings() { return *settings_; }
    DAWModeManager& dawMode() { return *dawMode_; }
    EnginePresets& presets() { return *presets_; }
    UserDefaults& defaults() { return *platform_.defaults; }
    ContentWindow* mainWindow() const { return mainWindow_.get(); }
    ContentWindow* settingsWindow() const { return settingsWindow_.get(); }
    QSystemTrayIcon& tray() { return tray_; }

private:
    void addWindowShortcuts(ContentWindow& window);
    void quit();

    Platform platform_;

    std::unique_ptr<AudioEngine> engine_;
    std::unique_ptr<SourceManager> sources_;
    std::unique_ptr<PresetStore> presetStore_;
    std::unique_ptr<AppSettings> settings_;
    std::unique_ptr<DAWModeManager> dawMode_;
    // The engine's preset operations, for the store and the panel.
    std::unique_ptr<EnginePresets> presets_;

    std::unique_ptr<Translator> translator_;
    QQmlEngine qml_;
    MenuBarLabel label_;
    std::unique_ptr<MenuBarShortcuts> shortcuts_;
    QSystemTrayIcon tray_;
    DesktopEntryChooser chooser_;
    std::unique_ptr<MainPanelModel> panel_;
    std::unique_ptr<ContentWindow> mainWindow_;
    std::unique_ptr<SettingsModel> settingsView_;
    std::unique_ptr<ContentWindow> settingsWindow_;
    bool withoutTray_ = false;
};

} // namespace velmora
