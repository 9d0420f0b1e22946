/*
 * Converts between linear gain and slider position on a decibel scale. No position is stored:
 * reads derive it from the bound gain and writes go straight to the binding. Nothing here emits
 * changed(), so the owner's refresh() has to follow a write.
 */
#include "ui/panel/BalanceFader.h"

#include "effects/FXParams.h"

#include <algorithm>
#include <cmath>

namespace velmora {

BalanceFader::BalanceFader(ViewBinding<float> gain, float minDB, float maxDB, QObject* parent)
    : QObject(parent), gain_(std::move(gain)), minDB_(minDB), maxDB_(maxDB) {}

float BalanceFader::positionForGain(float gain, float minDB, float maxDB) {
    // Written as a negation so that NaN counts as silence too.
    if (!(gain > 0.0f)) return 0.0f;
    const float position = (20.0f * std::log10(gain) - minDB) / (maxDB - minDB);
    // Position 0 is kept for silence, so a very quiet gain stops at 0.001. On −60 … 6 dB, gain 1
    // lies at 60 / 66 = 0.909.
    return std::max(std::min(position, 1.0f), 0.001f);
}

float BalanceFader::gainForPosition(float position, float minDB, float maxDB) {
    if (position <= 0.001f) return 0.0f;
    // Halfway on −60 … 6 dB is −27 dB, a gain of about 0.045.
    return std::pow(10.0f, (minDB + position * (maxDB - minDB)) / 20.0f);
}

QString BalanceFader::labelForGain(float gain) {
    if (!(gain > 0.0f)) return QStringLiteral("\u2212\u221E");
    return QString::fromStdString(FXParams::dbLabel(20.0f * std::log10(gain)));
}

qreal BalanceFader::position() const {
    return positionForGain(gain_.value(), minDB_, maxDB_);
}

void BalanceFader::setPosition(qreal position) {
    gain_.setValue(gainForPosition(float(position), minDB_, maxDB_));
}

QString BalanceFader::label() const {
    return labelForGain(gain_.value());
}

void BalanceFader::reset() {
    gain_.setValue(kResetGain);
}

} // namespace velmora
