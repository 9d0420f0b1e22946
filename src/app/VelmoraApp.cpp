#include "app/VelmoraApp.h"

#include "Version.h"
#include "app/ContentWindow.h"
#include "daw/DAWModeManager.h"
#include "engine/AudioEngine.h"
#include "platform/UserDefaults.h"
#include "presets/EnginePresets.h"
#include "presets/PresetStore.h"
#include "settings/AppSettings.h"
#include "settings/Translator.h"
#include "sources/SourceManager.h"
#include "ui/kit/QmlSetup.h"
#include "ui/kit/Theme.h"
#include "ui/panel/MainPanelModel.h"
#include "ui/panel/SettingsModel.h"
#include "ui/panel/SettingsOptions.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTimer>

namespace velmora {
namespace {

QString noticeText(const UserDefaults::Notice& notice, const AppSettings& settings) {
    const QString text =
        notice.kind == UserDefaults::Notice::Kind::setAside
            ? QStringLiteral("Des réglages illisibles ont été mis de côté dans")
            : QStringLiteral(
                  "Réglages non enregistrés, les changements seront perdus en quittant :");
    return settings.t(text) + QLatin1Char(' ') + notice.path;
}

} // namespace

VelmoraApp::VelmoraApp(Platform platform) : platform_(std::move(platform)) {
    AudioHardware& hardware = *platform_.hardware;
    UserDefaults& defaults = *platform_.defaults;
    engine_ = std::make_unique<AudioEngine>(hardware, *platform_.workspace, defaults);
    sources_ = std::make_unique<SourceManager>(hardware, *platform_.workspace);
    presetStore_ = std::make_unique<PresetStore>(defaults);
    settings_ = std::make_unique<AppSettings>(defaults, *platform_.appearance);
    dawMode_ = std::make_unique<DAWModeManager>(hardware, defaults);
    presets_ = std::make_unique<EnginePresets>(*engine_, hardware, *platform_.workspace);
    // What happened to the stored settings reaches the main panel's error line.
    defaults.setNoticeHandler([this](const UserDefaults::Notice& notice) {
        engine_->setLastError(noticeText(notice, *settings_));
    });

    // The views translate through Qt (qsTr) from the settings' table.
    translator_ = std::make_unique<Translator>(*settings_);
    QCoreApplication::installTranslator(translator_.get());
    connect(settings_.get(), &AppSettings::languageChanged, &qml_, &QQmlEngine::retranslate);

    Theme& theme = Theme::instance();
    theme.setDark(settings_->dark());
    connect(settings_.get(), &AppSettings::darkChanged, this,
            [this, &theme] { theme.setDark(settings_->dark()); });
    setUpQml(qml_);

    // The tray icon follows the engine: static while stopped, the meter of
    // the mix while running.
    connect(engine_.get(), &AudioEngine::isRunningChanged, this,
            [this] { label_.setRunning(engine_->isRunning()); });
    connect(engine_.get(), &AudioEngine::levelChanged, this,
            [this] { label_.setLevel(engine_->level()); });
    label_.setRunning(engine_->isRunning());
    // In an ink that shows on the desktop's panel.
    const auto panelShade = [this] { label_.setPanelIsDark(platform_.appearance->panelIsDark()); };
    connect(platform_.appearance.get(), &SystemAppearance::changed, this, panelShade);
    panelShade();
    tray_.setIcon(label_.icon());
    tray_.setToolTip(QStringLiteral("Velmora"));
    connect(&label_, &MenuBarLabel::iconChanged, this, [this] { tray_.setIcon(label_.icon()); });

    shortcuts_ = std::make_unique<MenuBarShortcuts>(*settings_);
    tray_.setContextMenu(&shortcuts_->menu());
    // A click shows the menu too, as the menu bar does.
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](auto reason) {
        if (reason == QSystemTrayIcon::Trigger) shortcuts_->menu().popup(QCursor::pos());
    });
    connect(shortcuts_.get(), &MenuBarShortcuts::openMainRequested, this,
            &VelmoraApp::openMainWindow);
    connect(shortcuts_.get(), &MenuBarShortcuts::openSettingsRequested, this,
            &VelmoraApp::openSettingsWindow);
    connect(shortcuts_.get(), &MenuBarShortcuts::quitRequested, this, &VelmoraApp::quit);
    // Settings changed in the last moments before quitting are still waiting
    // to be written.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { platform_.defaults->flush(); });
}

VelmoraApp::~VelmoraApp() {
    QCoreApplication::removeTranslator(translator_.get());
}

void VelmoraApp::launch() {
    tray_.show();
    // Without a tray the main window is the only way in.
    withoutTray_ = !QSystemTrayIcon::isSystemTrayAvailable();
    if (withoutTray_) openMainWindow();
    // As the tray item appears, from the event loop.
    QTimer::singleShot(0, this, [this] { presetStore_->restoreActive(*presets_); });
}

void VelmoraApp::openMainWindow() {
    if (!mainWindow_) {
        panel_ = std::make_unique<MainPanelModel>(MainPanelModel::Services{
            *engine_, *sources_, *presetStore_, *presets_, *settings_, *platform_.hardware,
            *platform_.workspace, *platform_.defaults, chooser_});
        mainWindow_ = std::make_unique<ContentWindow>(
            qml_, QUrl(QStringLiteral("qrc:/Velmora/Panel/PopoverView.qml")),
            QVariantMap{{"panel", QVariant::fromValue<QObject*>(panel_.get())}});
        mainWindow_->setObjectName(QStringLiteral("main"));
        // No meter work for a window nobody sees.
        panel_->setShown(false);
        connect(mainWindow_.get(), &QWindow::visibleChanged, panel_.get(),
                &MainPanelModel::setShown);
        mainWindow_->setTitle(QStringLiteral("Velmora"));
        addWindowShortcuts(*mainWindow_);
        // With a tray, closing only hides the window.
        connect(mainWindow_.get(), &ContentWindow::closed, this, [this] {
            if (withoutTray_) quit();
        });
    }
    panel_->setAppMenu(withoutTray_ ? std::function([this] { return shortcuts_->menuItems(); })
                                    : std::function<QList<GumMenuItem>()>());
    mainWindow_->present();
}

void VelmoraApp::openSettingsWindow() {
    if (!settingsWindow_) {
        // The view starts anew with each window: first tab, login state read
        // again, no error.
        settingsView_ = std::make_unique<SettingsModel>(
            SettingsModel::Services{*engine_, *sources_, *settings_, *dawMode_,
                                    *platform_.loginItem, *platform_.hardware},
            versionText(QString::fromUtf8(kShortVersion), QString::fromUtf8(kBuildNumber)),
            platform_.simulated ? QStringLiteral("Aucun serveur PipeWire n'a répondu : le son "
                                                 "passe par une machine simulée.")
                                : QString());
        settingsWindow_ = std::make_unique<ContentWindow>(
            qml_, QUrl(QStringLiteral("qrc:/Velmora/Panel/SettingsView.qml")),
            QVariantMap{{"settings", QVariant::fromValue<QObject*>(settingsView_.get())}});
        const auto title = [this] {
            settingsWindow_->setTitle(settings_->t(QStringLiteral("Réglages Velmora")));
        };
        title();
        connect(settings_.get(), &AppSettings::languageChanged, settingsWindow_.get(), title);
        connect(settingsWindow_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible) return;
            // The view goes with its window, after the items bound to it.
            settingsView_.release()->setParent(settingsWindow_.get());
            settingsWindow_.release()->deleteLater();
        });
        addWindowShortcuts(*settingsWindow_);
    }
    settingsWindow_->present();
}

void VelmoraApp::addWindowShortcuts(ContentWindow& window) {
    // The menu's shortcuts, while one of the windows has the focus.
    window.addShortcut(shortcuts_->settingsAction().shortcut(), [this] { openSettingsWindow(); });
    window.addShortcut(shortcuts_->quitAction().shortcut(), [this] { quit(); });
}

void VelmoraApp::quit() {
    // From the event loop, so the menu or window that asked is done first.
    // The run then ends as at any quit: the engine goes with the
    // application, leaving the routing as it found it.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace velmora
