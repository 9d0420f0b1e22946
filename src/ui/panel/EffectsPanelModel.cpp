/*
 * Presents one bound FXParams value to the views as separate settings, summaries and labels.
 * Setters go through edit(), which writes the whole value back through the binding, and reset()
 * replaces it in one write. The only signal emitted here is the one for the expanded section, so
 * the setters announce nothing themselves.
 */
#include "ui/panel/EffectsPanelModel.h"

#include <cstdio>
#include <limits>

namespace velmora {
namespace {

int segmentIndex(std::int64_t stored) {
    // A plain cast could wrap a large stored number onto a real segment: 4294967297 would become
    // 1. Such numbers give -1, which is no option's index. Numbers that fit an int pass through
    // unchanged, even beyond the last option.
    if (stored < std::numeric_limits<int>::min() || stored > std::numeric_limits<int>::max())
        return -1;
    return int(stored);
}

template <class Options> QStringList labelsOf(const Options& options) {
    QStringList labels;
    // The labels keep the order of the options table, so a label's position equals its option's
    // position there.
    for (const auto& option : options)
        labels.append(QString::fromUtf8(option.label));
    return labels;
}

} // namespace

EffectsPanelModel::EffectsPanelModel(ViewBinding<FXParams> fx, QObject* parent)
    : QObject(parent), fx_(std::move(fx)) {}

void EffectsPanelModel::toggleSection(const QString& id) {
    // A single id is kept, so opening one section closes the other, and toggling the open one
    // leaves none open.
    expanded_ = expanded_ == id ? QString() : id;
    emit expandedChanged();
}

template <class F> void EffectsPanelModel::edit(F change) {
    // Starts from the binding's current value, not a kept copy, so a change to one field carries
    // the others over as they are now. The setters below differ only in the field they touch.
    FXParams fx = fx_.value();
    change(fx);
    fx_.setValue(fx);
}

int EffectsPanelModel::lowcut() const {
    return segmentIndex(fx().lowcut);
}
void EffectsPanelModel::setLowcut(int index) {
    edit([&](FXParams& fx) { fx.lowcut = index; });
}
void EffectsPanelModel::setTilt(qreal tilt) {
    edit([&](FXParams& fx) { fx.tilt = float(tilt); });
}
int EffectsPanelModel::comp() const {
    return segmentIndex(fx().comp);
}
void EffectsPanelModel::setComp(int index) {
    edit([&](FXParams& fx) { fx.comp = index; });
}
void EffectsPanelModel::setAutoGain(bool on) {
    edit([&](FXParams& fx) { fx.autoGain = on; });
}
void EffectsPanelModel::setManualDB(qreal db) {
    edit([&](FXParams& fx) { fx.manualDB = float(db); });
}
int EffectsPanelModel::reverbChar() const {
    return segmentIndex(fx().reverbChar);
}
void EffectsPanelModel::setReverbChar(int index) {
    edit([&](FXParams& fx) { fx.reverbChar = index; });
}
void EffectsPanelModel::setReverbMix(qreal mix) {
    edit([&](FXParams& fx) { fx.reverbMix = float(mix); });
}
void EffectsPanelModel::setPlosive(bool on) {
    edit([&](FXParams& fx) { fx.plosive = on; });
}
void EffectsPanelModel::setDenoise(bool on) {
    edit([&](FXParams& fx) { fx.denoise = on; });
}

QString EffectsPanelModel::lowcutSummary() const {
    return QString::fromStdString(fx().lowcutSummary());
}
QString EffectsPanelModel::tiltSummary() const {
    return QString::fromStdString(fx().tiltSummary());
}
QString EffectsPanelModel::compSummary() const {
    return QString::fromStdString(fx().compSummary());
}
QString EffectsPanelModel::reverbSummary() const {
    return QString::fromStdString(fx().reverbSummary());
}
QString EffectsPanelModel::gainSummary() const {
    const FXParams current = fx();
    return current.autoGain ? QStringLiteral("Auto") : manualDBLabel();
}
QString EffectsPanelModel::reverbMixLabel() const {
    const float mix = fx().reverbMix;
    // Tested before formatting, so a mix under the limit reads "Off" and not a small percentage.
    if (mix < kReverbMixOnLimit) return QStringLiteral("Off");
    char text[64];
    // The mix is a fraction shown as a whole percentage: 0.3 gives "30 %". The doubled sign prints
    // one percent character.
    std::snprintf(text, sizeof text, "%.0f %%", double(mix * 100.0f));
    return QString::fromUtf8(text);
}
QString EffectsPanelModel::manualDBLabel() const {
    return QString::fromStdString(FXParams::dbLabel(fx().manualDB));
}

QStringList EffectsPanelModel::lowcutLabels() {
    return labelsOf(lowcutOptions);
}
QStringList EffectsPanelModel::compLabels() {
    return labelsOf(compressionOptions);
}
QStringList EffectsPanelModel::reverbLabels() {
    return labelsOf(reverbCharacters);
}

void EffectsPanelModel::reset() {
    // Every setting returns to the defaults of FXParams, while the expanded section stays as it
    // is.
    fx_.setValue(FXParams{});
}

} // namespace velmora
