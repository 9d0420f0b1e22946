#pragma once

#include "effects/FXParams.h"
#include "ui/panel/ViewBinding.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The editor of one source's effect settings: an accordion of five sections
// (identifiers "lowcut", "tilt", "comp", "reverb", "gain"), at most one open,
// two switch rows, and a reset while any effect is set. Every edit writes the
// whole record through the binding at once. The owner calls refresh() when
// the bound record changes.
class EffectsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a source strip makes its effects panel")
    Q_PROPERTY(QString expanded READ expanded NOTIFY expandedChanged)

    Q_PROPERTY(int lowcut READ lowcut WRITE setLowcut NOTIFY fxChanged)
    Q_PROPERTY(qreal tilt READ tilt WRITE setTilt NOTIFY fxChanged)
    Q_PROPERTY(int comp READ comp WRITE setComp NOTIFY fxChanged)
    Q_PROPERTY(bool autoGain READ autoGain WRITE setAutoGain NOTIFY fxChanged)
    Q_PROPERTY(qreal manualDB READ manualDB WRITE setManualDB NOTIFY fxChanged)
    Q_PROPERTY(int reverbChar READ reverbChar WRITE setReverbChar NOTIFY fxChanged)
    Q_PROPERTY(qreal reverbMix READ reverbMix WRITE setReverbMix NOTIFY fxChanged)
    Q_PROPERTY(bool plosive READ plosive WRITE setPlosive NOTIFY fxChanged)
    Q_PROPERTY(bool denoise READ denoise WRITE setDenoise NOTIFY fxChanged)

    Q_PROPERTY(QString lowcutSummary READ lowcutSummary NOTIFY fxChanged)
    Q_PROPERTY(QString tiltSummary READ tiltSummary NOTIFY fxChanged)
    Q_PROPERTY(QString compSummary READ compSummary NOTIFY fxChanged)
    Q_PROPERTY(QString reverbSummary READ reverbSummary NOTIFY fxChanged)
    Q_PROPERTY(QString gainSummary READ gainSummary NOTIFY fxChanged)
    Q_PROPERTY(QString reverbMixLabel READ reverbMixLabel NOTIFY fxChanged)
    Q_PROPERTY(QString manualDBLabel READ manualDBLabel NOTIFY fxChanged)
    Q_PROPERTY(bool showReset READ showReset NOTIFY fxChanged)

    Q_PROPERTY(QList<QString> lowcutLabels READ lowcutLabels CONSTANT)
    Q_PROPERTY(QList<QString> compLabels READ compLabels CONSTANT)
    Q_PROPERTY(QList<QString> reverbLabels READ reverbLabels CONSTANT)

public:
    explicit EffectsPanelModel(ViewBinding<FXParams> fx, QObject* parent = nullptr);

    FXParams fx() const { return fx_.value(); }

    // The open section's identifier; empty when all are closed.
    QString expanded() const { return expanded_; }
    // Opens the section, closing any other; closes it when it is open.
    Q_INVOKABLE void toggleSection(const QString& id);

    // The option indices as segments compare them: a stored index outside
    // the int range is -1, which selects no segment.
    int lowcut() const;
    void setLowcut(int index);
    qreal tilt() const { return fx().tilt; }
    void setTilt(qreal tilt);
    int comp() const;
    void setComp(int index);
    bool autoGain() const { return fx().autoGain; }
    void setAutoGain(bool on);
    qreal manualDB() const { return fx().manualDB; }
    void setManualDB(qreal db);
    int reverbChar() const;
    void setReverbChar(int index);
    qreal reverbMix() const { return fx().reverbMix; }
    void setReverbMix(qreal mix);
    bool plosive() const { return fx().plosive; }
    void setPlosive(bool on);
    bool denoise() const { return fx().denoise; }
    void setDenoise(bool on);

    QString lowcutSummary() const;
    QString tiltSummary() const;
    QString compSummary() const;
    QString reverbSummary() const;
    // "Auto", or the manual gain in decibels.
    QString gainSummary() const;
    // "Off" below 0.5 %, else the mix in percent.
    QString reverbMixLabel() const;
    QString manualDBLabel() const;
    bool showReset() const { return !fx().isNeutral(); }

    static QStringList lowcutLabels();
    static QStringList compLabels();
    static QStringList reverbLabels();

    // Back to the default record.
    Q_INVOKABLE void reset();
    void refresh() { emit fxChanged(); }

signals:
    void expandedChanged();
    void fxChanged();

private:
    template <class F> void edit(F change);

    ViewBinding<FXParams> fx_;
    QString expanded_;
};

} // namespace velmora
