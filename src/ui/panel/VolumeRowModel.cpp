/*
 * Shows and mutes one output volume through a binding that the fader shares. toggleMute() writes
 * the new volume but emits nothing, so the muted state is announced when the owner calls
 * refresh().
 */
#include "ui/panel/VolumeRowModel.h"

#include "ui/panel/MuteToggle.h"

namespace velmora {

VolumeRowModel::VolumeRowModel(QString icon, QString storageKey, ViewBinding<float> value,
                               UserDefaults& defaults, QObject* parent)
    : QObject(parent), icon_(std::move(icon)), storageKey_(std::move(storageKey)), value_(value),
      defaults_(defaults), fader_(value) {}

bool VolumeRowModel::muted() const {
    return isMuted(value_.value());
}

void VolumeRowModel::toggleMute() {
    value_.setValue(velmora::toggleMute(value_.value(), defaults_, volumePremuteKey(storageKey_)));
}

void VolumeRowModel::refresh() {
    emit changed();
    fader_.refresh();
}

} // namespace velmora
