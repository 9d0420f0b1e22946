#pragma once

#include "effects/FXParams.h"
#include "engine/SourceBinder.h"
#include "engine/SourceBindings.h"
#include "platform/AudioHardware.h"
#include "sources/AudioSource.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Limiter;
class ParamBox;
class RingSetBox;
class SourceCapture;
class UserDefaults;
class Workspace;

// The live mix: the selected sources and their settings, both output volumes,
// the monitoring choice, the meters and the last error. Builds one capture
// per source and two outputs (the virtual microphone and the monitoring
// device) that sum the captures' rings. Every setting is written to the user
// defaults the moment it changes. Main thread only; every assignment of a
// property notifies, also when the value is unchanged.
//
// While running, a source whose application or device goes away is absent:
// its capture goes, the others keep playing, and it joins again once its
// application (any process of it) or device (by UID) is back.
class AudioEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    // source key -> level
    Q_PROPERTY(QVariantMap sourceLevels READ sourceLevelsVariant NOTIFY sourceLevelsChanged)
    // AudioSource values
    Q_PROPERTY(QVariantList sources READ sourcesVariant NOTIFY sourcesChanged)
    // empty when absent
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    // source key -> gain
    Q_PROPERTY(QVariantMap gains READ gainsVariant NOTIFY gainsChanged)
    // source key -> the settings' stored (JSON) form
    Q_PROPERTY(QVariantMap fxParams READ fxParamsVariant NOTIFY fxParamsChanged)
    // source key -> direct mute
    Q_PROPERTY(QVariantMap muteDirect READ muteDirectVariant NOTIFY muteDirectChanged)
    // keys of the selected sources not captured while running
    Q_PROPERTY(QStringList absentSources READ absentSources NOTIFY absentSourcesChanged)
    Q_PROPERTY(bool fxBypassed READ fxBypassed WRITE setFxBypassed NOTIFY fxBypassedChanged)
    Q_PROPERTY(bool anyFXActive READ anyFXActive NOTIFY anyFXActiveChanged)
    Q_PROPERTY(float headphoneVolume READ headphoneVolume WRITE setHeadphoneVolume NOTIFY
                   headphoneVolumeChanged)
    Q_PROPERTY(
        float streamVolume READ streamVolume WRITE setStreamVolume NOTIFY streamVolumeChanged)
    // empty when absent (the system's default output)
    Q_PROPERTY(QString monitoringSelection READ monitoringSelectionText WRITE
                   setMonitoringSelectionText NOTIFY monitoringSelectionChanged)

public:
    // Restores the stored settings and listens to the default output device;
    // starts nothing.
    AudioEngine(AudioHardware& hardware, Workspace& workspace, UserDefaults& defaults,
                QObject* parent = nullptr);
    ~AudioEngine() override;

    // -- Published state ------------------------------------------------------
    bool isRunning() const { return isRunning_; }
    float level() const { return level_; }
    const QMap<QString, float>& sourceLevels() const { return sourceLevels_; }
    const QList<AudioSource>& sources() const { return sources_; }
    // Replaces the whole list; a running engine is not restarted.
    void setSources(const QList<AudioSource>& sources);
    // Keys of the selected sources that have no capture while running (their
    // application or device is not there, or did not start); empty when
    // stopped.
    const QStringList& absentSources() const { return absentSources_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& error);
    const QMap<QString, float>& gains() const { return gains_; }
    const QMap<QString, FXParams>& fxParams() const { return fxParams_; }
    const QMap<QString, bool>& muteDirect() const { return muteDirect_; }
    bool fxBypassed() const { return fxBypassed_; }
    void setFxBypassed(bool bypassed);
    // A selected source has effect settings that are not neutral.
    bool anyFXActive() const;
    float headphoneVolume() const { return headphoneVolume_; }
    void setHeadphoneVolume(float volume);
    float streamVolume() const { return streamVolume_; }
    void setStreamVolume(float volume);
    // Absent: the default output; else a device UID, optionally "#" and the
    // 1-based first output channel.
    const std::optional<QString>& monitoringSelection() const { return monitoringSelection_; }
    void setMonitoringSelection(const std::optional<QString>& selection);

    // -- Per-source settings --------------------------------------------------
    void setGain(float gain, const AudioSource& source);
    GainBinding gainBinding(const AudioSource& source);
    // The stored settings, or the default record.
    FXParams fx(const AudioSource& source) const;
    void setFX(const FXParams& fx, const AudioSource& source);
    FXBinding fxBinding(const AudioSource& source);
    void setDirectMuted(bool muted, const AudioSource& source);
    MuteDirectBinding muteDirectBinding(const AudioSource& source);

    // -- Lifecycle ------------------------------------------------------------
    // (Re)builds both outputs and one capture per source.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    void add(const AudioSource& source);
    void remove(const AudioSource& source);
    void setPrimary(const AudioSource& source);

    // -- Inspection -----------------------------------------------------------
    const std::vector<std::unique_ptr<SourceCapture>>& captures() const { return captures_; }
    const AudioGraph* outputEngine() const { return outputEngine_.get(); }
    const AudioGraph* monitorEngine() const { return monitorEngine_.get(); }
    const std::shared_ptr<RingSetBox>& streamRings() const { return streamRings_; }
    const Limiter& streamLimiter() const { return *streamLimiter_; }
    const Limiter& monitorLimiter() const { return *monitorLimiter_; }

public slots:
    // One tick of the meter timer: publishes the decaying levels, when they
    // changed.
    void updateMeters();

signals:
    void isRunningChanged();
    void levelChanged();
    void sourceLevelsChanged();
    void sourcesChanged();
    void lastErrorChanged();
    void gainsChanged();
    void fxParamsChanged();
    void muteDirectChanged();
    void absentSourcesChanged();
    void fxBypassedChanged();
    void anyFXActiveChanged();
    void headphoneVolumeChanged();
    void streamVolumeChanged();
    void monitoringSelectionChanged();

private:
    // The tests' one way in: the meter and restart timers.
    friend struct AudioEngineTestHook;

    QVariantMap sourceLevelsVariant() const;
    QVariantList sourcesVariant() const;
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    QVariantMap gainsVariant() const;
    QVariantMap fxParamsVariant() const;
    QVariantMap muteDirectVariant() const;
    QString monitoringSelectionText() const { return monitoringSelection_.value_or(QString()); }
    void setMonitoringSelectionText(const QString& selection);

    void setIsRunning(bool running);
    void setLevel(float level);
    void setSourceLevels(const QMap<QString, float>& levels);
    SourceCapture* firstCapture(const QString& key) const;
    // `keepRunning`: a rebuild of a running engine, which stays running (and
    // waits for its sources) even when no source can be captured now.
    void start(bool keepRunning);
    // A capture of `source` with its stored settings, bound to what is there
    // now; started, or null with the error line added to `failures_`.
    std::unique_ptr<SourceCapture> startCapture(const AudioSource& source);
    // Drops the captures whose application or device went and starts those of
    // sources that are back.
    void rebindSources();
    // Hands the captures' rings to the outputs and publishes what is absent
    // (nothing unless `running`).
    void publishCaptures(bool running);
    // Tears everything down; leaves isRunning, lastError and the meters alone.
    void stopInternals();
    // Builds the stream output on the virtual microphone; throws.
    void startOutput();
    void restartMonitor();
    void startMeterTimer();
    void installDefaultDeviceListener();
    void defaultOutputChanged();
    // The restart 0.5 s after the last default-output change.
    void followDefaultOutput();

    AudioHardware& hardware_;
    UserDefaults& defaults_;
    SourceBinder binder_;

    bool isRunning_ = false;
    float level_ = 0.0f;
    QMap<QString, float> sourceLevels_;
    QList<AudioSource> sources_;
    std::optional<QString> lastError_;
    QMap<QString, QString> failures_; // source key -> its line of lastError
    QStringList absentSources_;
    QMap<QString, float> gains_;
    QMap<QString, FXParams> fxParams_;
    QMap<QString, bool> muteDirect_;
    bool fxBypassed_ = false;
    float headphoneVolume_ = 1.0f;
    float streamVolume_ = 1.0f;
    std::optional<QString> monitoringSelection_;

    std::vector<std::unique_ptr<SourceCapture>> captures_;
    const std::shared_ptr<RingSetBox> streamRings_;
    const std::shared_ptr<RingSetBox> monitorRings_;
    const std::shared_ptr<Limiter> streamLimiter_;
    const std::shared_ptr<Limiter> monitorLimiter_;
    std::shared_ptr<ParamBox> headphoneVolumeBox_;
    std::shared_ptr<ParamBox> streamVolumeBox_;
    std::unique_ptr<AudioGraph> outputEngine_;
    std::unique_ptr<AudioGraph> monitorEngine_;
    QTimer meterTimer_;
    bool deviceChangeInstalled_ = false;
    QTimer restartTimer_;
    QTimer rebindTimer_;
};

} // namespace velmora
