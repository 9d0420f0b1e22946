#pragma once

#include "effects/FXParams.h"
#include "sources/AudioSource.h"
#include "ui/panel/BalanceFader.h"
#include "ui/panel/EffectsPanelModel.h"
#include "ui/panel/ViewBinding.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class UserDefaults;

// The row of one source in the main panel: its icon (which mutes and
// unmutes, remembering the gain under "sourceGain.premute." + key), status
// dot, direct mute, effects and remove buttons, fader and meter. The first
// strip may have no source at all. The owner feeds the engine's running
// state and the source's level, and calls refresh() when a bound value
// changes.
class SourceStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the panel makes its strips")
    Q_PROPERTY(bool hasSource READ hasSource CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool isApp READ isApp CONSTANT)
    Q_PROPERTY(QImage appIcon READ appIcon CONSTANT)
    Q_PROPERTY(bool hasAppIcon READ hasAppIcon CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(qreal level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool hasGain READ hasGain CONSTANT)
    Q_PROPERTY(bool muted READ muted NOTIFY gainChanged)
    Q_PROPERTY(bool canMute READ canMute CONSTANT)
    Q_PROPERTY(bool statusLit READ statusLit NOTIFY statusLitChanged)
    Q_PROPERTY(bool absent READ absent NOTIFY absentChanged)
    Q_PROPERTY(velmora::BalanceFader* fader READ fader CONSTANT)
    Q_PROPERTY(bool showDirectMute READ showDirectMute CONSTANT)
    Q_PROPERTY(bool directMute READ directMute NOTIFY directMuteChanged)
    Q_PROPERTY(bool showFXButton READ showFXButton CONSTANT)
    Q_PROPERTY(bool fxActive READ fxActive NOTIFY fxChanged)
    Q_PROPERTY(bool showFX READ showFX NOTIFY showFXChanged)
    Q_PROPERTY(velmora::EffectsPanelModel* effects READ effects CONSTANT)
    Q_PROPERTY(bool removable READ removable CONSTANT)

public:
    struct Inputs {
        std::optional<AudioSource> source;
        std::optional<ViewBinding<float>> gain;
        std::optional<ViewBinding<FXParams>> fx;
        std::optional<ViewBinding<bool>> directMute;
        std::function<void()> onRemove;
        // An application's icon; when absent the strip shows `symbol`.
        std::optional<QImage> appIcon;
        QString symbol = QStringLiteral("mic");
    };

    SourceStripModel(Inputs inputs, UserDefaults& defaults, QObject* parent = nullptr);

    bool hasSource() const { return inputs_.source.has_value(); }
    const std::optional<AudioSource>& source() const { return inputs_.source; }
    QString name() const { return hasSource() ? inputs_.source->name() : QString(); }
    QString key() const { return hasSource() ? inputs_.source->id() : QString(); }
    bool isApp() const { return hasSource() && inputs_.source->kind() == AudioSource::Kind::App; }
    QImage appIcon() const { return inputs_.appIcon.value_or(QImage()); }
    bool hasAppIcon() const { return inputs_.appIcon.has_value(); }
    QString symbol() const { return inputs_.symbol; }

    bool isRunning() const { return isRunning_; }
    void setRunning(bool running);
    qreal level() const { return level_; }
    void setLevel(float level);
    // The engine runs without this source: its application or device is not
    // there (the status dot says so).
    bool absent() const { return absent_; }
    void setAbsent(bool absent);

    bool hasGain() const { return inputs_.gain.has_value(); }
    // False without a gain.
    bool muted() const;
    bool canMute() const { return hasGain() && hasSource(); }
    // Playing: the engine runs, the source is not muted and its level shows.
    bool statusLit() const;
    BalanceFader* fader() { return fader_.get(); }

    bool showDirectMute() const { return isApp() && inputs_.directMute.has_value(); }
    bool directMute() const { return inputs_.directMute && inputs_.directMute->value(); }
    bool showFXButton() const { return hasSource() && hasGain() && inputs_.fx.has_value(); }
    // Any effect set, whether the panel is open or not.
    bool fxActive() const { return inputs_.fx && !inputs_.fx->value().isNeutral(); }
    bool showFX() const { return showFX_; }
    EffectsPanelModel* effects() { return effects_.get(); }
    bool removable() const { return bool(inputs_.onRemove); }

    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleDirectMute();
    Q_INVOKABLE void toggleFX();
    Q_INVOKABLE void remove();

    void refreshGain();
    void refreshFX();
    void refreshDirectMute() { emit directMuteChanged(); }

signals:
    void isRunningChanged();
    void levelChanged();
    void gainChanged();
    void statusLitChanged();
    void absentChanged();
    void directMuteChanged();
    void fxChanged();
    void showFXChanged();

private:
    void updateStatusLit();

    Inputs inputs_;
    UserDefaults& defaults_;
    std::unique_ptr<BalanceFader> fader_;
    std::unique_ptr<EffectsPanelModel> effects_;
    bool isRunning_ = false;
    float level_ = 0.0f;
    bool statusLit_ = false;
    bool absent_ = false;
    bool showFX_ = false;
};

} // namespace velmora
