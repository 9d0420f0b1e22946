#pragma once

#include "app/DBusSource.h"
#include "sources/AudioSource.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <optional>

namespace velmora {

class VelmoraApp;

// Velmora's control interface app.velmora.Velmora1 (packaging/app.velmora.Velmora1.xml),
// exported at /app/velmora/Velmora through the adaptor generated from that
// file. Every method goes through the same model operations as the panel;
// failures answer as D-Bus errors carrying the panel's texts. Announces each
// property change with PropertiesChanged. Main thread only.
class VelmoraService : public QObject, protected QDBusContext {
    Q_OBJECT
    // The adaptor reads these by name.
    Q_PROPERTY(bool Running READ running)
    Q_PROPERTY(velmora::DBusSourceList Sources READ sources)
    Q_PROPERTY(QStringList Presets READ presets)
    Q_PROPERTY(QString ActivePreset READ activePreset)
    Q_PROPERTY(QString LastError READ lastError)

public:
    static constexpr const char* kServiceName = "app.velmora.Velmora";
    static constexpr const char* kObjectPath = "/app/velmora/Velmora";
    static constexpr const char* kInterface = "app.velmora.Velmora1";

    // An error answer: its D-Bus name and the text shown to the user.
    struct Error {
        QString name;
        QString message;
    };
    using Result = std::optional<Error>;

    VelmoraService(VelmoraApp& app, QDBusConnection bus, QObject* parent = nullptr);
    ~VelmoraService() override;

    // Puts the object on the bus; false when the path is already taken.
    bool exportObject();

    bool running() const;
    DBusSourceList sources() const;
    QStringList presets() const;
    QString activePreset() const;
    QString lastError() const;

    // The operations, callable from inside the application too.
    Result start();
    Result stop();
    Result toggle();
    Result applyPreset(const QString& name);
    Result setMuted(const QString& sourceKey, bool muted);
    Result toggleMuted(const QString& sourceKey);
    Result setGain(const QString& sourceKey, double gainDb);
    Result showPanel();
    Result showSettings();

public slots:
    // The bus's entry points, called by the adaptor.
    void Start() { answer(start()); }
    void Stop() { answer(stop()); }
    void Toggle() { answer(toggle()); }
    void ApplyPreset(const QString& name) { answer(applyPreset(name)); }
    void SetMuted(const QString& sourceKey, bool muted) { answer(setMuted(sourceKey, muted)); }
    void ToggleMuted(const QString& sourceKey) { answer(toggleMuted(sourceKey)); }
    void SetGain(const QString& sourceKey, double gainDb) { answer(setGain(sourceKey, gainDb)); }
    void ShowPanel() { answer(showPanel()); }
    void ShowSettings() { answer(showSettings()); }

private:
    struct State {
        bool running = false;
        DBusSourceList sources;
        QStringList presets;
        QString activePreset;
        QString lastError;
        bool operator==(const State&) const = default;
    };

    State state() const;
    void announceChanges();
    void answer(const Result& result);
    Error notFound(const QString& text, const QString& what) const;
    std::optional<AudioSource> findSource(const QString& key) const;

    VelmoraApp& app_;
    QDBusConnection bus_;
    State announced_;
    bool exported_ = false;
};

} // namespace velmora
