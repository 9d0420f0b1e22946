/*
 * Connects the application's models to D-Bus in both directions. Commands find their source or
 * preset, act on the engine, store or windows, and return an error or nothing; the bus slots hand
 * that result to answer(), which flushes the settings before replying with an error. In the other
 * direction, model signals run announceChanges(), which compares a new snapshot with the last one
 * and sends only what differs, once the object is exported.
 */
#include "app/VelmoraService.h"

#include "app/VelmoraApp.h"
#include "engine/AudioEngine.h"
#include "presets/PresetStore.h"
#include "settings/AppSettings.h"
#include "sources/AudioSource.h"
#include "ui/panel/BalanceFader.h"
#include "ui/panel/MuteToggle.h"
#include "ui/panel/PresetMenu.h"
#include "velmora1adaptor.h"

#include <QDBusMessage>
#include <cmath>

namespace velmora {
namespace {

const QString kErrorPrefix = QStringLiteral("app.velmora.Velmora1.Error.");

} // namespace

VelmoraService::VelmoraService(VelmoraApp& app, QDBusConnection bus, QObject* parent)
    : QObject(parent), app_(app), bus_(std::move(bus)) {
    registerDBusSourceType();
    // Owned by this object as its child. It has to exist before exportObject(), because
    // registerObject exports the adaptors attached to the object.
    new Velmora1Adaptor(this);
    // Taken before the signals are connected, so the first announcement is compared with the real
    // state and not with empty defaults.
    announced_ = state();

    AudioEngine& engine = app_.engine();
    connect(&engine, &AudioEngine::isRunningChanged, this, &VelmoraService::announceChanges);
    connect(&engine, &AudioEngine::sourcesChanged, this, &VelmoraService::announceChanges);
    connect(&engine, &AudioEngine::lastErrorChanged, this, &VelmoraService::announceChanges);
    PresetStore& store = app_.presetStore();
    connect(&store, &PresetStore::presetsChanged, this, &VelmoraService::announceChanges);
    connect(&store, &PresetStore::activeIDChanged, this, &VelmoraService::announceChanges);
}

VelmoraService::~VelmoraService() {
    // Without the flag, a failed export would end by removing whichever object holds the path.
    if (exported_) bus_.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool VelmoraService::exportObject() {
    exported_ = bus_.registerObject(QString::fromLatin1(kObjectPath), this);
    return exported_;
}

bool VelmoraService::running() const {
    return app_.engine().isRunning();
}

DBusSourceList VelmoraService::sources() const {
    DBusSourceList list;
    // The id sent here is the key that setMuted, toggleMuted and setGain expect back.
    for (const AudioSource& source : app_.engine().sources())
        list.append({source.id(), source.name()});
    return list;
}

QStringList VelmoraService::presets() const {
    QStringList names;
    for (const Preset& preset : app_.presetStore().presets())
        names.append(preset.name);
    return names;
}

QString VelmoraService::activePreset() const {
    const PresetStore& store = app_.presetStore();
    return activePresetName(store.presets(), store.activeID()).value_or(QString());
}

// D-Bus has no null value, so no error reads as an empty string, and clearing an error is
// announced as a change to it.
QString VelmoraService::lastError() const {
    return app_.engine().lastError().value_or(QString());
}

VelmoraService::Result VelmoraService::start() {
    AudioEngine& engine = app_.engine();
    if (engine.isRunning()) return std::nullopt;
    engine.start();
    // Success is judged by the engine's state after the attempt; the error text is whatever the
    // engine last recorded. Starting a running engine succeeds without touching it.
    if (engine.isRunning()) return std::nullopt;
    return Error{kErrorPrefix + QStringLiteral("Failed"), lastError()};
}

VelmoraService::Result VelmoraService::stop() {
    if (app_.engine().isRunning()) app_.engine().stop();
    return std::nullopt;
}

VelmoraService::Result VelmoraService::toggle() {
    return running() ? stop() : start();
}

// Names are compared exactly, case included, and the first of several presets with the same name
// wins. Returning right after recall also means the loop never goes on over a list the recall may
// have changed.
VelmoraService::Result VelmoraService::applyPreset(const QString& name) {
    PresetStore& store = app_.presetStore();
    for (const Preset& preset : store.presets()) {
        if (preset.name == name) {
            store.recall(preset, app_.presets());
            return std::nullopt;
        }
    }
    return notFound(QStringLiteral("Preset introuvable :"), name);
}

VelmoraService::Result VelmoraService::setMuted(const QString& sourceKey, bool muted) {
    const std::optional<AudioSource> source = findSource(sourceKey);
    if (!source) return notFound(QStringLiteral("Source introuvable :"), sourceKey);
    // Asking for the state the source already has leaves the gain alone: two setMuted(key, true)
    // calls in a row press the button once, where a second press would undo the first.
    const GainBinding gain = app_.engine().gainBinding(*source);
    // The strip's mute button, pressed only when it changes something.
    if (isMuted(gain.value()) != muted)
        gain.setValue(toggleMute(gain.value(), app_.defaults(), sourcePremuteKey(*source)));
    return std::nullopt;
}

VelmoraService::Result VelmoraService::toggleMuted(const QString& sourceKey) {
    const std::optional<AudioSource> source = findSource(sourceKey);
    if (!source) return notFound(QStringLiteral("Source introuvable :"), sourceKey);
    const GainBinding gain = app_.engine().gainBinding(*source);
    // Uses the same premute key as setMuted, so the two commands can be mixed freely on one
    // source.
    gain.setValue(toggleMute(gain.value(), app_.defaults(), sourcePremuteKey(*source)));
    return std::nullopt;
}

VelmoraService::Result VelmoraService::setGain(const QString& sourceKey, double gainDb) {
    const std::optional<AudioSource> source = findSource(sourceKey);
    if (!source) return notFound(QStringLiteral("Source introuvable :"), sourceKey);
    // NaN needs its own test because comparing it with the limit gives false. There is no lower
    // limit: minus infinity passes and becomes a factor of 0, silence.
    if (std::isnan(gainDb) || gainDb > double(BalanceFader::kMaxDB))
        return Error{kErrorPrefix + QStringLiteral("InvalidValue"),
                     app_.settings().t(QStringLiteral("Gain hors limites : au plus +6 dB"))};
    // Decibels become a linear amplitude factor: 0 dB gives 1.0, -20 dB gives 10^-1 = 0.1.
    app_.engine().gainBinding(*source).setValue(float(std::pow(10.0, gainDb / 20.0)));
    return std::nullopt;
}

VelmoraService::Result VelmoraService::showPanel() {
    app_.openMainWindow();
    return std::nullopt;
}

VelmoraService::Result VelmoraService::showSettings() {
    app_.openSettingsWindow();
    return std::nullopt;
}

VelmoraService::State VelmoraService::state() const {
    return {running(), sources(), presets(), activePreset(), lastError()};
}

void VelmoraService::announceChanges() {
    const State now = state();
    QVariantMap changed;
    if (now.running != announced_.running) changed.insert(QStringLiteral("Running"), now.running);
    if (now.sources != announced_.sources)
        changed.insert(QStringLiteral("Sources"), QVariant::fromValue(now.sources));
    if (now.presets != announced_.presets) changed.insert(QStringLiteral("Presets"), now.presets);
    if (now.activePreset != announced_.activePreset)
        changed.insert(QStringLiteral("ActivePreset"), now.activePreset);
    if (now.lastError != announced_.lastError)
        changed.insert(QStringLiteral("LastError"), now.lastError);
    // Updated even before the object is exported, so the first signal sent afterwards carries only
    // what changed since the latest snapshot.
    announced_ = now;
    if (changed.isEmpty() || !exported_) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The arguments follow the standard signal: interface, changed values, then names of
    // properties to read again. That last list is empty because each change carries its value.
    signal << QString::fromLatin1(kInterface) << changed << QStringList();
    bus_.send(signal);
}

// A command's effect is on disk when its answer arrives: a script may read
// the settings, or end the session, right after.
void VelmoraService::answer(const Result& result) {
    app_.defaults().flush();
    // The slots can also be called from inside the process, where there is no message to reply to.
    // On success nothing is sent here; Qt sends the empty reply once the slot returns, so after
    // the flush.
    if (result && calledFromDBus()) sendErrorReply(result->name, result->message);
}

// Only the text is translated; the name or key asked for is appended as given.
VelmoraService::Error VelmoraService::notFound(const QString& text, const QString& what) const {
    return Error{kErrorPrefix + QStringLiteral("NotFound"),
                 app_.settings().t(text) + QLatin1Char(' ') + what};
}

// Returns a copy, so the caller's source does not depend on the engine's list while the gain
// changes.
std::optional<AudioSource> VelmoraService::findSource(const QString& key) const {
    for (const AudioSource& source : app_.engine().sources())
        if (source.id() == key) return source;
    return std::nullopt;
}

} // namespace velmora
