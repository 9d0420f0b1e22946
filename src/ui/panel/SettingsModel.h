#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class AppSettings;
class AudioEngine;
class AudioHardware;
class DAWModeManager;
class LoginItem;
class SourceManager;

// The settings window: General (launch at login, appearance, language,
// version) and Audio (monitoring device, DAW mode and its interface). Every
// control writes a property of a shared object or calls the login item; the
// window's own state is the tab and the login switch with its error, which
// start anew with each window.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application makes the settings window")
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QString loginError READ loginError NOTIFY launchAtLoginChanged)
    // {tag, label} lists for the dropdowns, with the current tags.
    Q_PROPERTY(QVariantList appearanceOptions READ appearanceOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString appearance READ appearance NOTIFY appearanceChanged)
    Q_PROPERTY(QVariantList languageOptions READ languageOptions CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY optionsChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QVariantList monitoringOptions READ monitoringOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString monitoring READ monitoring NOTIFY monitoringChanged)
    Q_PROPERTY(bool dawEnabled READ dawEnabled NOTIFY dawChanged)
    Q_PROPERTY(QVariantList dawInterfaceOptions READ dawInterfaceOptions NOTIFY optionsChanged)
    Q_PROPERTY(QString dawInterface READ dawInterface NOTIFY dawChanged)
    // Shown only while DAW mode is on; empty without an error.
    Q_PROPERTY(QString dawError READ dawError NOTIFY dawChanged)
    // Says once that the audio is simulated, when no audio server was found.
    Q_PROPERTY(QString audioNote READ audioNote CONSTANT)

public:
    struct Services {
        AudioEngine& engine;
        SourceManager& sources;
        AppSettings& settings;
        DAWModeManager& dawMode;
        LoginItem& loginItem;
        AudioHardware& hardware;
    };

    SettingsModel(Services services, QString versionText, QString audioNote = {},
                  QObject* parent = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);

    bool launchAtLogin() const { return launchAtLogin_; }
    QString loginError() const { return loginError_.value_or(QString()); }
    // The switch was flipped: registers or unregisters the login item; on
    // failure shows the platform's message and the item's real state.
    Q_INVOKABLE void setLaunchAtLogin(bool on);

    QVariantList appearanceOptions() const;
    QString appearance() const;
    Q_INVOKABLE void pickAppearance(const QString& tag);
    QVariantList languageOptions() const;
    QString language() const;
    Q_INVOKABLE void pickLanguage(const QString& tag);
    QString versionText() const { return versionText_; }

    QVariantList monitoringOptions() const;
    QString monitoring() const;
    // The empty tag is the default output.
    Q_INVOKABLE void pickMonitoring(const QString& tag);
    bool dawEnabled() const;
    Q_INVOKABLE void setDawEnabled(bool on);
    QVariantList dawInterfaceOptions() const;
    QString dawInterface() const;
    Q_INVOKABLE void pickDAWInterface(const QString& tag);
    QString dawError() const;
    QString audioNote() const { return audioNote_; }

    // The window appeared: the device lists are refreshed.
    Q_INVOKABLE void appeared();

signals:
    void tabChanged();
    void launchAtLoginChanged();
    void optionsChanged();
    void appearanceChanged();
    void monitoringChanged();
    void dawChanged();

private:
    bool loginItemEnabled() const;

    Services s_;
    QString versionText_;
    QString audioNote_;
    int tab_ = 0;
    bool launchAtLogin_;
    std::optional<QString> loginError_;
};

} // namespace velmora
