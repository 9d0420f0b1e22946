#pragma once

#include "ui/kit/GumMenuModel.h"
#include "ui/panel/ApplicationListModel.h"
#include "ui/panel/SourceStripModel.h"
#include "ui/panel/VolumeRowModel.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace velmora {

class AppSettings;
class ApplicationChooser;
class AudioEngine;
class AudioHardware;
class EnginePresets;
class PresetStore;
class SourceManager;
class UserDefaults;
class Workspace;

// The main panel: the engine switch, the preset selector and its menu, the
// bypass button, one strip per selected source with the menus that choose
// sources, the error text and the two output volumes. It owns no model
// data: it reads the shared objects' state and calls their operations. Its
// own state is which menu or prompt is open.
class MainPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application makes the panel")
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(velmora::SourceStripModel* primaryStrip READ primaryStrip NOTIFY stripsChanged)
    Q_PROPERTY(QQmlListProperty<velmora::SourceStripModel> extraStrips READ extraStripList NOTIFY
                   stripsChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY primaryTitleChanged)
    Q_PROPERTY(QString presetLabel READ presetLabel NOTIFY presetLabelChanged)
    Q_PROPERTY(bool presetActive READ presetActive NOTIFY presetLabelChanged)
    Q_PROPERTY(bool showBypass READ showBypass NOTIFY bypassChanged)
    Q_PROPERTY(bool fxBypassed READ fxBypassed NOTIFY bypassChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(velmora::VolumeRowModel* headphoneRow READ headphoneRow CONSTANT)
    Q_PROPERTY(velmora::VolumeRowModel* streamRow READ streamRow CONSTANT)
    Q_PROPERTY(velmora::GumMenuModel* primarySourceMenu READ primarySourceMenu CONSTANT)
    Q_PROPERTY(velmora::GumMenuModel* extraSourceMenu READ extraSourceMenu CONSTANT)
    Q_PROPERTY(velmora::GumMenuModel* presetsMenu READ presetsMenu CONSTANT)
    Q_PROPERTY(velmora::GumMenuModel* appMenu READ appMenu CONSTANT)
    Q_PROPERTY(bool hasAppMenu READ hasAppMenu NOTIFY hasAppMenuChanged)
    Q_PROPERTY(bool showPrimarySourceMenu READ showPrimarySourceMenu WRITE setShowPrimarySourceMenu
                   NOTIFY menusChanged)
    Q_PROPERTY(bool showExtraSourceMenu READ showExtraSourceMenu WRITE setShowExtraSourceMenu NOTIFY
                   menusChanged)
    Q_PROPERTY(
        bool showPresetsMenu READ showPresetsMenu WRITE setShowPresetsMenu NOTIFY menusChanged)
    Q_PROPERTY(bool showAppMenu READ showAppMenu WRITE setShowAppMenu NOTIFY menusChanged)
    Q_PROPERTY(bool presetPromptOpen READ presetPromptOpen NOTIFY presetPromptChanged)
    Q_PROPERTY(QString presetPromptName READ presetPromptName NOTIFY presetPromptChanged)
    Q_PROPERTY(bool chooserOpen READ chooserOpen NOTIFY chooserOpenChanged)
    Q_PROPERTY(velmora::ApplicationListModel* applications READ applications CONSTANT)

public:
    struct Services {
        AudioEngine& engine;
        SourceManager& sources;
        PresetStore& presetStore;
        EnginePresets& presets;
        AppSettings& settings;
        AudioHardware& hardware;
        Workspace& workspace;
        UserDefaults& defaults;
        ApplicationChooser& chooser;
    };

    explicit MainPanelModel(Services services, QObject* parent = nullptr);
    ~MainPanelModel() override;

    bool isRunning() const;
    float level() const;
    SourceStripModel* primaryStrip() const { return primaryStrip_; }
    const QList<SourceStripModel*>& extraStrips() const { return extraStrips_; }
    // The same strips for the views, read-only.
    QQmlListProperty<SourceStripModel> extraStripList();
    // The primary source's name, or "Choisir une source".
    QString primaryTitle() const;
    // The active preset's name, or "Presets".
    QString presetLabel() const;
    bool presetActive() const;
    // While any source has effects, or while bypass is on (so it can be
    // turned off).
    bool showBypass() const;
    bool fxBypassed() const;
    QString lastError() const;
    VolumeRowModel* headphoneRow() { return &headphoneRow_; }
    VolumeRowModel* streamRow() { return &streamRow_; }
    GumMenuModel* primarySourceMenu() { return &primarySourceMenu_; }
    GumMenuModel* extraSourceMenu() { return &extraSourceMenu_; }
    GumMenuModel* presetsMenu() { return &presetsMenu_; }
    GumMenuModel* appMenu() { return &appMenu_; }

    // The application's own entries (open, settings, quit), offered in the
    // header when the desktop has no tray to hold them. `items` builds
    // them each time the menu opens; an empty function removes the menu.
    void setAppMenu(std::function<QList<GumMenuItem>()> items);
    bool hasAppMenu() const { return bool(appMenuItems_); }

    bool showPrimarySourceMenu() const { return showPrimarySourceMenu_; }
    void setShowPrimarySourceMenu(bool show);
    bool showExtraSourceMenu() const { return showExtraSourceMenu_; }
    void setShowExtraSourceMenu(bool show);
    bool showPresetsMenu() const { return showPresetsMenu_; }
    void setShowPresetsMenu(bool show);
    bool showAppMenu() const { return showAppMenu_; }
    void setShowAppMenu(bool show);

    bool chooserOpen() const { return chooserOpen_; }
    ApplicationListModel* applications() { return &applications_; }

    bool presetPromptOpen() const { return presetPromptOpen_; }
    QString presetPromptName() const { return presetPromptName_; }

    // The panel became visible: refreshes the source lists and restores the
    // active preset (once per run).
    Q_INVOKABLE void appeared();
    // Whether the panel's window is shown. While it is not, the meters and
    // the waveform's level are left alone; showing it brings them up to date.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // The switch acts on the engine's state, not on the position asked for:
    // it never stops an engine that is not running.
    Q_INVOKABLE void toggleEngine();
    Q_INVOKABLE void openPrimarySourceMenu();
    Q_INVOKABLE void openExtraSourceMenu();
    Q_INVOKABLE void openPresetsMenu();
    Q_INVOKABLE void openAppMenu();
    Q_INVOKABLE void toggleBypass();

    QList<GumMenuItem> sourceMenuItems(bool asExtra);
    QList<GumMenuItem> presetMenuItems();

    // Opens the application chooser on the installed applications, its
    // search text empty.
    Q_INVOKABLE void browseForApp(bool asExtra);
    // Closes the chooser; a chosen application file (empty when cancelled)
    // becomes a source: one that is not running is launched and joins once up.
    Q_INVOKABLE void finishChooser(const QString& path);
    // Opens the prompt for the new preset's name, filled with the active
    // preset's name.
    Q_INVOKABLE void savePresetPrompt();
    // Closes the prompt; with `save` and a name that is not blank, saves the
    // current setup under it (a used name updates that preset).
    Q_INVOKABLE void finishPresetPrompt(bool save, const QString& name);

signals:
    void isRunningChanged();
    void levelChanged();
    void stripsChanged();
    void primaryTitleChanged();
    void presetLabelChanged();
    void bypassChanged();
    void lastErrorChanged();
    void menusChanged();
    void hasAppMenuChanged();
    void chooserOpenChanged();
    void presetPromptChanged();

private:
    void rebuildStrips();
    void refreshLevels();
    SourceStripModel* makeStrip(const std::optional<AudioSource>& source, bool removable);
    void choose(const AudioSource& source, bool asExtra);
    void launched(const QString& name, const QString& bundleID, std::optional<std::int32_t> pid);

    Services s_;
    bool shown_ = true;
    SourceStripModel* primaryStrip_ = nullptr;
    QList<SourceStripModel*> extraStrips_;
    VolumeRowModel headphoneRow_;
    VolumeRowModel streamRow_;
    GumMenuModel primarySourceMenu_;
    GumMenuModel extraSourceMenu_;
    GumMenuModel presetsMenu_;
    GumMenuModel appMenu_;
    std::function<QList<GumMenuItem>()> appMenuItems_;
    bool showPrimarySourceMenu_ = false;
    bool showExtraSourceMenu_ = false;
    bool showPresetsMenu_ = false;
    bool showAppMenu_ = false;
    bool presetPromptOpen_ = false;
    ApplicationListModel applications_;
    bool chooserOpen_ = false;
    bool chooserAsExtra_ = false;
    QString presetPromptName_;
};

} // namespace velmora
