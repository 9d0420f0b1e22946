#pragma once

#include "ui/panel/ViewBinding.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// The decibel fader of a source's gain or an output volume: maps the linear
// gain to a slider position between minDB and maxDB (silence at the far
// left) and names the gain in decibels. Its owner calls refresh() when the
// bound gain changes.
class BalanceFader : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BalanceFaderModel)
    QML_UNCREATABLE("a strip or volume row makes its fader")
    Q_PROPERTY(qreal position READ position WRITE setPosition NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    static constexpr float kMinDB = -60.0f;
    static constexpr float kMaxDB = 6.0f;
    // What every reset gesture sets: 0 dB.
    static constexpr float kResetGain = 1.0f;

    BalanceFader(ViewBinding<float> gain, float minDB = kMinDB, float maxDB = kMaxDB,
                 QObject* parent = nullptr);

    static float positionForGain(float gain, float minDB, float maxDB);
    static float gainForPosition(float position, float minDB, float maxDB);
    // "0 dB", "+3 dB", "−6 dB" (U+2212) or "−∞" for silence.
    static QString labelForGain(float gain);

    qreal position() const;
    // Writes the gain of that position through the binding.
    void setPosition(qreal position);
    QString label() const;

    Q_INVOKABLE void reset();
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    ViewBinding<float> gain_;
    float minDB_;
    float maxDB_;
};

} // namespace velmora
