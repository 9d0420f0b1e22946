/*
 * Feeds one strip's view. The setters drop unchanged values, while the refresh calls always emit,
 * because the bound values live elsewhere and no old copy is kept to compare. Running state, level
 * and gain all decide the status dot, so each of their paths ends in updateStatusLit(). Toggling a
 * mute writes through a binding and emits nothing itself; the owner's refresh does that.
 */
#include "ui/panel/SourceStripModel.h"

#include "ui/panel/MuteToggle.h"

namespace velmora {
namespace {

// A level above this lights the status dot.
constexpr float kPlayingLevel = 0.003f;

} // namespace

SourceStripModel::SourceStripModel(Inputs inputs, UserDefaults& defaults, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)), defaults_(defaults) {
    // Reads inputs_, since the parameter has already been moved from. Without a gain the fader
    // stays null.
    if (inputs_.gain) fader_ = std::make_unique<BalanceFader>(*inputs_.gain);
    if (inputs_.fx) effects_ = std::make_unique<EffectsPanelModel>(*inputs_.fx);
}

void SourceStripModel::setRunning(bool running) {
    if (running == isRunning_) return;
    isRunning_ = running;
    emit isRunningChanged();
    updateStatusLit();
}

void SourceStripModel::setLevel(float level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
    updateStatusLit();
}

void SourceStripModel::setAbsent(bool absent) {
    if (absent == absent_) return;
    absent_ = absent;
    emit absentChanged();
}

bool SourceStripModel::muted() const {
    return inputs_.gain && isMuted(inputs_.gain->value());
}

bool SourceStripModel::statusLit() const {
    return isRunning_ && !muted() && level_ > kPlayingLevel;
}

// Compares with the last announced state: a running, unmuted source going from level 0.002 to
// 0.004 emits, from 0.1 to 0.2 it does not.
void SourceStripModel::updateStatusLit() {
    const bool lit = statusLit();
    if (lit == statusLit_) return;
    statusLit_ = lit;
    emit statusLitChanged();
}

void SourceStripModel::toggleMute() {
    if (!canMute()) return;
    const ViewBinding<float>& gain = *inputs_.gain;
    gain.setValue(velmora::toggleMute(gain.value(), defaults_, sourcePremuteKey(*inputs_.source)));
}

void SourceStripModel::toggleDirectMute() {
    if (!showDirectMute()) return;
    inputs_.directMute->setValue(!inputs_.directMute->value());
}

void SourceStripModel::toggleFX() {
    if (!showFXButton()) return;
    showFX_ = !showFX_;
    emit showFXChanged();
}

void SourceStripModel::remove() {
    if (inputs_.onRemove) inputs_.onRemove();
}

void SourceStripModel::refreshGain() {
    emit gainChanged();
    if (fader_) fader_->refresh();
    updateStatusLit();
}

void SourceStripModel::refreshFX() {
    emit fxChanged();
    if (effects_) effects_->refresh();
}

} // namespace velmora
