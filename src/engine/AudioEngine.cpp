/*
 * Captures a list of audio sources, each with its own gain, effects chain and meter, and hands
 * their ring buffers to two outputs: the virtual microphone and an optional monitoring device. A
 * start tears down what runs, brings up the stream output, then the monitor, then the captures,
 * and publishes the rings last. Volume, gain and effect changes reach running audio through shared
 * objects without a restart and are saved in the user defaults. Timers drive the meters, the
 * search for lost and returning sources, and the delayed reaction to a new default output.
 */
#include "engine/AudioEngine.h"

#include "capture/SourceCapture.h"
#include "capture/VelmoraError.h"
#include "effects/EffectsChain.h"
#include "effects/FXParamsJson.h"
#include "engine/GainRange.h"
#include "engine/MonitoringDevice.h"
#include "engine/OutputEngine.h"
#include "platform/UserDefaults.h"
#include "rt/LevelMeter.h"
#include "rt/Limiter.h"
#include "rt/ParamBox.h"
#include "rt/RingBuffer.h"
#include "rt/RingSetBox.h"
#include "sources/SourceManager.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <exception>

namespace velmora {
namespace {

const QString kHeadphoneVolume = QStringLiteral("headphoneVolume");
const QString kStreamVolume = QStringLiteral("streamVolume");
const QString kMonitoringSelection = QStringLiteral("monitoringSelection");
const QString kSourceGains = QStringLiteral("sourceGains");
const QString kSourceFX = QStringLiteral("sourceFX");
const QString kSourceMuteDirect = QStringLiteral("sourceMuteDirect");

// Applied once per meter tick: a full level falls 1.0, 0.78, 0.61 and drops below the floor after
// 31 ticks, about a second.
constexpr float kMeterDecay = 0.78f;
// Without a floor the decay would go on through ever smaller values, and setSourceLevels would
// publish a change on each tick long after the sound ended.
constexpr float kMeterFloor = 0.0005f;

// A missing value and one outside the fader range both give full volume, 1.0.
float storedVolume(const UserDefaults& defaults, const QString& key) {
    const double volume = defaults.number(key).value_or(1.0);
    return isFaderGain(volume) ? float(volume) : 1.0f;
}

// One entry that is not a number or not a fader gain discards the whole map, so the sources then
// start at the default gain of 1.0 rather than with part of the saved set.
QMap<QString, float> storedGains(const UserDefaults& defaults) {
    const std::optional<QVariantMap> stored = defaults.dictionary(kSourceGains);
    if (!stored) return {};
    QMap<QString, float> gains;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!isNumber(it.value()) || !isFaderGain(it.value().toDouble())) return {};
        gains.insert(it.key(), float(it.value().toDouble()));
    }
    return gains;
}

// Data that is absent, is not a JSON object or does not decode gives an empty map, and fx() then
// answers with default parameters.
QMap<QString, FXParams> storedFX(const UserDefaults& defaults) {
    const std::optional<QByteArray> stored = defaults.data(kSourceFX);
    if (!stored) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*stored, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return fxParamsMapFromJson(doc.object()).value_or(QMap<QString, FXParams>{});
}

// The type has to be bool exactly: a stored number 1 is not converted but discards the whole map.
QMap<QString, bool> storedMuteDirect(const UserDefaults& defaults) {
    const std::optional<QVariantMap> stored = defaults.dictionary(kSourceMuteDirect);
    if (!stored) return {};
    QMap<QString, bool> muted;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (it.value().typeId() != QMetaType::Bool) return {};
        muted.insert(it.key(), it.value().toBool());
    }
    return muted;
}

} // namespace

// Restores the saved settings and sets up the timers without starting audio. The ring boxes,
// limiters and volume boxes are made once here and handed to every output engine built later, so
// they outlast a restart and their contents need resetting by hand.
AudioEngine::AudioEngine(AudioHardware& hardware, Workspace& workspace, UserDefaults& defaults,
                         QObject* parent)
    : QObject(parent), hardware_(hardware), defaults_(defaults), binder_(hardware, workspace),
      streamRings_(std::make_shared<RingSetBox>()), monitorRings_(std::make_shared<RingSetBox>()),
      streamLimiter_(std::make_shared<Limiter>()), monitorLimiter_(std::make_shared<Limiter>()) {
    headphoneVolume_ = storedVolume(defaults_, kHeadphoneVolume);
    streamVolume_ = storedVolume(defaults_, kStreamVolume);
    headphoneVolumeBox_ = std::make_shared<ParamBox>(headphoneVolume_);
    streamVolumeBox_ = std::make_shared<ParamBox>(streamVolume_);

    setMonitoringSelection(defaults_.string(kMonitoringSelection));

    gains_ = storedGains(defaults_);
    fxParams_ = storedFX(defaults_);
    muteDirect_ = storedMuteDirect(defaults_);

    // The integer division gives 33 ms, about 30 updates a second.
    meterTimer_.setInterval(std::chrono::milliseconds(1000 / 30));
    meterTimer_.setTimerType(Qt::PreciseTimer);
    connect(&meterTimer_, &QTimer::timeout, this, &AudioEngine::updateMeters);

    // Calling start() on a running timer begins its 500 ms again, which is how a burst of device
    // changes ends in one restart.
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(std::chrono::milliseconds(500));
    connect(&restartTimer_, &QTimer::timeout, this, &AudioEngine::followDefaultOutput);

    // Applications and devices coming back are found by looking: a second
    // is soon enough for a source to rejoin.
    rebindTimer_.setInterval(std::chrono::seconds(1));
    connect(&rebindTimer_, &QTimer::timeout, this, &AudioEngine::rebindSources);

    installDefaultDeviceListener();
}

AudioEngine::~AudioEngine() {
    stopInternals();
}

// -- Published state ----------------------------------------------------------

void AudioEngine::setSources(const QList<AudioSource>& sources) {
    sources_ = sources;
    emit sourcesChanged();
    // anyFXActive depends on the source list as well as on the parameters, so a change to either
    // has to announce it.
    emit anyFXActiveChanged();
}

void AudioEngine::setLastError(const std::optional<QString>& error) {
    lastError_ = error;
    emit lastErrorChanged();
}

// The bypass reaches running chains at once; captures made later take it from fxBypassed_ in
// startCapture. It is not saved.
void AudioEngine::setFxBypassed(bool bypassed) {
    fxBypassed_ = bypassed;
    emit fxBypassedChanged();
    for (const auto& capture : captures_)
        capture->fxChain().setBypass(bypassed);
}

// Parameters stay in the map after their source is removed from the list, so the question is asked
// for the listed sources and not for the map.
bool AudioEngine::anyFXActive() const {
    return std::any_of(sources_.begin(), sources_.end(), [this](const AudioSource& s) {
        const auto it = fxParams_.constFind(s.id());
        return it != fxParams_.constEnd() && !it->isNeutral();
    });
}

void AudioEngine::setHeadphoneVolume(float volume) {
    headphoneVolume_ = volume;
    emit headphoneVolumeChanged();
    // The running monitor output holds the same box, so the new volume reaches it without a
    // restart.
    headphoneVolumeBox_->set(volume);
    defaults_.setNumber(kHeadphoneVolume, volume);
}

void AudioEngine::setStreamVolume(float volume) {
    streamVolume_ = volume;
    emit streamVolumeChanged();
    streamVolumeBox_->set(volume);
    defaults_.setNumber(kStreamVolume, volume);
}

// No selection removes the saved key instead of storing an empty value. A change while running
// rebuilds the monitor alone and leaves the stream output and the captures playing.
void AudioEngine::setMonitoringSelection(const std::optional<QString>& selection) {
    monitoringSelection_ = selection;
    emit monitoringSelectionChanged();
    if (selection)
        defaults_.setString(kMonitoringSelection, *selection);
    else
        defaults_.remove(kMonitoringSelection);
    if (isRunning_) restartMonitor();
}

// Text has no way to say "none", so an empty string stands for no selection.
void AudioEngine::setMonitoringSelectionText(const QString& selection) {
    setMonitoringSelection(selection.isEmpty() ? std::nullopt : std::optional(selection));
}

void AudioEngine::setIsRunning(bool running) {
    isRunning_ = running;
    emit isRunningChanged();
}

// Meters at rest publish nothing: no view redraws an unchanged level.
void AudioEngine::setLevel(float level) {
    if (level == level_) return;
    level_ = level;
    emit levelChanged();
}

void AudioEngine::setSourceLevels(const QMap<QString, float>& levels) {
    if (levels == sourceLevels_) return;
    sourceLevels_ = levels;
    emit sourceLevelsChanged();
}

QVariantMap AudioEngine::sourceLevelsVariant() const {
    QVariantMap m;
    for (auto it = sourceLevels_.begin(); it != sourceLevels_.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

QVariantList AudioEngine::sourcesVariant() const {
    QVariantList l;
    for (const AudioSource& s : sources_)
        l.append(QVariant::fromValue(s));
    return l;
}

QVariantMap AudioEngine::gainsVariant() const {
    QVariantMap m;
    for (auto it = gains_.begin(); it != gains_.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// The parameters go out in their JSON form, as a nested map per source id.
QVariantMap AudioEngine::fxParamsVariant() const {
    QVariantMap m;
    for (auto it = fxParams_.begin(); it != fxParams_.end(); ++it)
        m.insert(it.key(), toJson(it.value()).toVariantMap());
    return m;
}

QVariantMap AudioEngine::muteDirectVariant() const {
    QVariantMap m;
    for (auto it = muteDirect_.begin(); it != muteDirect_.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// -- Per-source settings --------------------------------------------------------

SourceCapture* AudioEngine::firstCapture(const QString& key) const {
    // The pointer belongs to captures_ and is good until that list next changes. It is null while
    // the engine is stopped and for a source that is absent, so the setters change and save the
    // setting either way and touch the live capture just when there is one.
    for (const auto& capture : captures_)
        if (capture->source().id() == key) return capture.get();
    return nullptr;
}

void AudioEngine::setGain(float gain, const AudioSource& source) {
    const QString key = source.id();
    gains_.insert(key, gain);
    emit gainsChanged();
    if (SourceCapture* capture = firstCapture(key)) capture->gainBox().set(gain);
    // The defaults hold the gains as one dictionary, so a change to one source writes them all
    // again.
    QVariantMap stored;
    for (auto it = gains_.begin(); it != gains_.end(); ++it)
        stored.insert(it.key(), double(it.value()));
    defaults_.setDictionary(kSourceGains, stored);
}

GainBinding AudioEngine::gainBinding(const AudioSource& source) {
    return {this, source};
}

FXParams AudioEngine::fx(const AudioSource& source) const {
    return fxParams_.value(source.id(), FXParams{});
}

void AudioEngine::setFX(const FXParams& fx, const AudioSource& source) {
    const QString key = source.id();
    // A neutral setting is the same as none, so it leaves the map and fx() answers with the
    // defaults. The running chain is still given the neutral parameters further down; otherwise it
    // would go on with the old effect.
    if (fx.isNeutral())
        fxParams_.remove(key);
    else
        fxParams_.insert(key, fx);
    emit fxParamsChanged();
    emit anyFXActiveChanged();
    if (SourceCapture* capture = firstCapture(key)) capture->fxChain().setParams(fx);
    defaults_.setData(kSourceFX, QJsonDocument(toJson(fxParams_)).toJson(QJsonDocument::Compact));
}

FXBinding AudioEngine::fxBinding(const AudioSource& source) {
    return {this, source};
}

void AudioEngine::setDirectMuted(bool muted, const AudioSource& source) {
    const QString key = source.id();
    muteDirect_.insert(key, muted);
    emit muteDirectChanged();
    QVariantMap stored;
    for (auto it = muteDirect_.begin(); it != muteDirect_.end(); ++it)
        stored.insert(it.key(), it.value());
    defaults_.setDictionary(kSourceMuteDirect, stored);
    // The mute is fixed when a tap is created, so the capture restarts with a
    // new one. A failed restart leaves the capture stopped and silent.
    if (SourceCapture* capture = firstCapture(key)) {
        // The new value has to be set before the stop and start, because the tap made by that
        // start takes it.
        capture->setMuteDirect(muted);
        capture->stop();
        try {
            capture->start();
        } catch (const std::exception&) {
        }
    }
}

MuteDirectBinding AudioEngine::muteDirectBinding(const AudioSource& source) {
    return {this, source};
}

// -- Lifecycle --------------------------------------------------------------------

void AudioEngine::start() {
    start(false);
}

// With keepRunning the engine stays up even when no capture starts, so that rebindSources can
// bring the sources back later. Without it, a start in which every source fails is undone and
// reported.
void AudioEngine::start(bool keepRunning) {
    if (sources_.isEmpty()) {
        setLastError(QStringLiteral("Choisir d'abord une source"));
        return;
    }
    // A start also serves as a restart, so the old captures and outputs have to be gone before new
    // ones are built.
    stopInternals();
    setLastError(std::nullopt);

    try {
        // This one is required: a missing virtual microphone throws and ends the whole start. The
        // monitor below is optional and handles its own failure.
        startOutput();
    } catch (const std::exception& error) {
        setLastError(QString::fromUtf8(error.what()));
        stopInternals();
        setIsRunning(false);
        publishCaptures(false);
        return;
    }

    restartMonitor();

    failures_.clear();
    for (const AudioSource& source : sources_) {
        if (auto capture = startCapture(source)) captures_.push_back(std::move(capture));
    }
    QStringList failures;
    // The messages are collected by walking the sources, so they appear in the order of the list
    // and not in that of the map.
    for (const AudioSource& source : sources_) {
        if (failures_.contains(source.id())) failures.append(failures_.value(source.id()));
    }

    // One working capture is enough to run; the failures of the others are then shown next to a
    // running engine.
    if (captures_.empty() && !keepRunning) {
        setLastError(failures.join(u'\n'));
        stopInternals();
        setIsRunning(false);
        publishCaptures(false);
        return;
    }
    if (!failures.isEmpty()) setLastError(failures.join(u'\n'));

    // The outputs are already up but have had no rings since stopInternals; here they get those of
    // the captures that started, in one step.
    publishCaptures(true);
    startMeterTimer();
    rebindTimer_.start();
    setIsRunning(true);
}

// Builds a capture with fresh rings, chain and meter, so nothing from an earlier run is heard or
// shown. Gain, effects, bypass and mute are in place before it starts. On failure it returns null
// and leaves the message in failures_ under the source id, for the caller to publish.
std::unique_ptr<SourceCapture> AudioEngine::startCapture(const AudioSource& source) {
    const QString key = source.id();
    auto chain = std::make_shared<EffectsChain>(fx(source));
    chain->setBypass(fxBypassed_);
    auto capture = std::make_unique<SourceCapture>(
        hardware_, source, std::make_shared<RingBuffer>(RingBuffer::kDefaultCapacity),
        std::make_shared<RingBuffer>(RingBuffer::kDefaultCapacity),
        std::make_shared<ParamBox>(gains_.value(key, 1.0f)), std::move(chain),
        std::make_shared<LevelMeter>(), muteDirect_.value(key, false));
    // Not there: an application's own start says why; a device is never
    // taken by an id that may now be another device's.
    const std::optional<AudioSource> bound = binder_.bind(source);
    if (bound)
        capture->bind(*bound);
    else if (source.kind() != AudioSource::Kind::App)
        capture->bind(AudioSource::device(kAudioObjectUnknown, source.name()));
    try {
        capture->start();
        return capture;
    } catch (const std::exception& error) {
        failures_.insert(key, source.name() + " : " + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

// Runs each second in two passes: first it drops the captures whose source is no longer present,
// then it starts listed sources that have no capture and can be bound again. The outputs are not
// restarted; they get a new set of rings.
void AudioEngine::rebindSources() {
    bool changed = false;
    for (auto it = captures_.begin(); it != captures_.end();) {
        if (binder_.present((*it)->source(), (*it)->boundSource())) {
            ++it;
            continue;
        }
        (*it)->stop();
        // erase returns the next element, so the iterator is advanced by hand only for a capture
        // that stays.
        it = captures_.erase(it);
        changed = true;
    }
    bool rejoined = false;
    for (const AudioSource& source : sources_) {
        const bool captured = std::any_of(captures_.begin(), captures_.end(),
                                          [&](const auto& c) { return c->source() == source; });
        // Asking the binder first keeps a source that is still away from being started, and from
        // failing, on each tick.
        if (captured || !binder_.bind(source)) continue;
        auto capture = startCapture(source);
        if (!capture) continue;
        captures_.push_back(std::move(capture));
        // The removal stands on the left of the or so that it runs every time. Written the other
        // way round, a second source rejoining in the same tick would keep its old failure
        // message.
        rejoined = failures_.remove(source.id()) > 0 || rejoined;
        changed = true;
    }
    // A tick that found nothing new publishes nothing.
    if (!changed) return;
    // The order of the sources, as a start builds it.
    std::stable_sort(captures_.begin(), captures_.end(), [this](const auto& a, const auto& b) {
        // With sources A, B, C and B just back, the captures stand as A, C, B with places 0, 2, 1
        // and are sorted to A, B, C.
        return sources_.indexOf(a->source()) < sources_.indexOf(b->source());
    });
    publishCaptures(true);
    // The error text is rebuilt only when a recorded failure was cleared, so a message of another
    // kind is not wiped by a source that merely came back.
    if (rejoined) {
        QStringList failures;
        for (const AudioSource& source : sources_) {
            if (failures_.contains(source.id())) failures.append(failures_.value(source.id()));
        }
        setLastError(failures.isEmpty() ? std::nullopt : std::optional(failures.join(u'\n')));
    }
}

// Gives both outputs the rings of the present captures and works out which sources are missing. A
// stopped engine reports none as absent, since nothing is expected to play. It has to follow any
// change to captures_, or the outputs would go on with the former set.
void AudioEngine::publishCaptures(bool running) {
    RingSetBox::Rings stream, monitor;
    for (const auto& capture : captures_) {
        stream.push_back(capture->streamRing());
        monitor.push_back(capture->monitorRing());
    }
    streamRings_->setRings(std::move(stream));
    monitorRings_->setRings(std::move(monitor));

    QStringList absent;
    if (running) {
        for (const AudioSource& source : sources_) {
            const bool captured = std::any_of(captures_.begin(), captures_.end(),
                                              [&](const auto& c) { return c->source() == source; });
            if (!captured && !absent.contains(source.id())) absent.append(source.id());
        }
    }
    absentSources_ = absent;
    emit absentSourcesChanged();
}

void AudioEngine::stop() {
    stopInternals();
    setIsRunning(false);
    // The meter timer no longer runs, so the last levels would stay on display unless cleared
    // here.
    setLevel(0.0f);
    setSourceLevels({});
    publishCaptures(false);
}

// A source already listed changes nothing. While running, a new one restarts the whole engine,
// outputs included.
void AudioEngine::add(const AudioSource& source) {
    if (sources_.contains(source)) return;
    sources_.append(source);
    emit sourcesChanged();
    emit anyFXActiveChanged();
    if (isRunning_) start();
}

// Replaces the first source and leaves the rest: A, B with C as primary becomes C, B. An empty
// list becomes C alone.
void AudioEngine::setPrimary(const AudioSource& source) {
    if (!sources_.isEmpty() && sources_.first() == source) return;
    if (sources_.isEmpty())
        sources_ = {source};
    else
        sources_.first() = source;
    emit sourcesChanged();
    emit anyFXActiveChanged();
    if (isRunning_) start();
}

void AudioEngine::remove(const AudioSource& source) {
    sources_.removeAll(source);
    emit sourcesChanged();
    emit anyFXActiveChanged();
    if (!isRunning_) return;
    // start() returns early on an empty list, before it stops anything, so removing the last
    // source has to go through stop().
    if (sources_.isEmpty())
        stop();
    else
        start();
}

// Takes down timers, captures and outputs but leaves isRunning_, the levels and the absent sources
// to the caller. It can be called with nothing running, as the destructor and the first start may
// do.
void AudioEngine::stopInternals() {
    meterTimer_.stop();
    rebindTimer_.stop();
    for (const auto& capture : captures_)
        capture->stop();
    captures_.clear();
    streamRings_->setRings({});
    monitorRings_->setRings({});
    if (outputEngine_) {
        outputEngine_->stop();
        outputEngine_.reset();
    }
    if (monitorEngine_) {
        monitorEngine_->stop();
        monitorEngine_.reset();
    }
    // The limiters outlive the output engines, so without this a reduction from the last run would
    // carry over into the next. It comes after both outputs have stopped using them.
    streamLimiter_->gain = 1.0f;
    monitorLimiter_->gain = 1.0f;
}

void AudioEngine::startMeterTimer() {
    meterTimer_.start();
}

void AudioEngine::updateMeters() {
    float overall = 0.0f;
    QMap<QString, float> levels = sourceLevels_;
    for (const auto& capture : captures_) {
        const QString key = capture->source().id();
        const float peak = std::min(capture->meter().takePeak(), 1.0f);
        const auto previous = sourceLevels_.constFind(key);
        const float decayed = previous != sourceLevels_.constEnd() ? *previous * kMeterDecay : 0.0f;
        // The meter rises at once and falls slowly. From a previous 0.5 the decayed level is 0.39:
        // a new peak of 0.2 shows 0.39, a peak of 0.6 shows 0.6.
        float v = std::max(decayed, peak);
        if (v < kMeterFloor) v = 0.0f;
        levels.insert(key, v);
        // The overall level is that of the loudest source, not a sum.
        overall = std::max(overall, v);
    }
    setSourceLevels(levels);
    setLevel(overall);
}

void AudioEngine::installDefaultDeviceListener() {
    if (deviceChangeInstalled_) return;
    deviceChangeInstalled_ = true;
    // The listener may be called after the engine is gone; the QPointer is null by then and the
    // call does nothing.
    hardware_.addDefaultOutputDeviceListener([engine = QPointer<AudioEngine>(this)] {
        if (engine) engine->defaultOutputChanged();
    });
}

void AudioEngine::defaultOutputChanged() {
    // Several changes in a row give one restart, after the last.
    if (isRunning_) restartTimer_.start();
}

void AudioEngine::followDefaultOutput() {
    // The engine may have been stopped during the 500 ms wait, since stopping does not cancel this
    // timer.
    if (!isRunning_) return;
    // A stream output that stopped playing (its server restarted, its device
    // went) takes the whole engine built again.
    if (!outputEngine_ || !outputEngine_->isRunning()) {
        // The sources may have gone along with the output, so the engine is kept running without
        // them until rebindSources finds them again.
        start(true);
        return;
    }
    // Otherwise only what the default output decides is rebuilt: the virtual
    // microphone keeps playing without a gap.
    for (const auto& capture : captures_)
        capture->followDefaultOutput();
    // A monitor on a device chosen by the user is not affected by the default output and plays on.
    if (monitorFollowsDefault(hardware_, monitoringSelection_)) restartMonitor();
}

// -- Outputs ------------------------------------------------------------------------

void AudioEngine::startOutput() {
    // Looked up anew at each start, so a device id from an earlier run is not reused. The
    // exception is caught in start(), which shows its text.
    const std::optional<AudioObjectID> mic = SourceManager::findVirtualMicDevice(hardware_);
    if (!mic) throw VelmoraError::noVirtualMic();
    outputEngine_ =
        makeOutputEngine(hardware_, *mic, 1, streamRings_, streamLimiter_, streamVolumeBox_);
    // A stream output that does not come up after all fails the start late.
    outputEngine_->setFailureHandler([this](const QString& error) {
        setLastError(error);
        stopInternals();
        setIsRunning(false);
    });
}

// Stops the old monitor and builds one for the current selection. No device to monitor on, or one
// that fails, leaves the engine without a monitor while the stream output goes on.
void AudioEngine::restartMonitor() {
    if (monitorEngine_) {
        monitorEngine_->stop();
        monitorEngine_.reset();
    }
    // The reset sits between the two engines: the old one is gone and the new one has not yet
    // begun to use the shared limiter.
    monitorLimiter_->gain = 1.0f;
    const std::optional<MonitoringDevice> monitor =
        resolveMonitoringDevice(hardware_, monitoringSelection_);
    if (!monitor) return;
    try {
        monitorEngine_ = makeOutputEngine(hardware_, monitor->device, monitor->firstChannel,
                                          monitorRings_, monitorLimiter_, headphoneVolumeBox_);
        // As at once: no monitor output, and no error shown.
        monitorEngine_->setFailureHandler([this](const QString&) {
            monitorEngine_.reset();
            monitorLimiter_->gain = 1.0f;
        });
    } catch (const std::exception&) {
    }
}

} // namespace velmora
