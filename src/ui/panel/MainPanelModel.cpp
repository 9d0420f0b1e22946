/*
 * Connects the main panel's view to the shared services. Commands from QML go to the engine, the
 * source manager or the preset store, and the engine's and the store's change signals come back to
 * refresh strips, volume rows and labels, so the panel keeps no second copy of their state. Menus
 * are filled just before they open and closed through their show flags. The application chooser
 * and the preset prompt work in two steps: one call opens them, and a finish call closes them and
 * acts on the answer. The constructor builds the primary strip before it returns, and later
 * handlers use that strip without a null check.
 */
#include "ui/panel/MainPanelModel.h"

#include "engine/AudioEngine.h"
#include "platform/ApplicationChooser.h"
#include "platform/LaunchThenJoin.h"
#include "presets/EnginePresets.h"
#include "presets/PresetStore.h"
#include "settings/AppSettings.h"
#include "sources/SourceManager.h"
#include "ui/panel/PresetMenu.h"
#include "ui/panel/SourceIcon.h"
#include "ui/panel/SourceMenu.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace velmora {
namespace {

// Spaces and tabs only: the name field is a single line.
QString trimmedName(const QString& name) {
    // [begin, end) shrinks from both ends: for " a b\t", begin goes to 1 and end to 4, giving "a
    // b". Inner blanks stay. In a name of blanks only, begin meets end and the result is empty.
    qsizetype begin = 0, end = name.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(name[begin]))
        ++begin;
    while (end > begin && blank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

} // namespace

// `s_` is declared before the two rows, so it is already set when their bindings take references
// from it. The lambdas refer to the engine itself, which must therefore outlive this model.
MainPanelModel::MainPanelModel(Services services, QObject* parent)
    : QObject(parent), s_(services),
      headphoneRow_(QStringLiteral("headphones"), QStringLiteral("headphoneVolume"),
                    {[&e = s_.engine] { return e.headphoneVolume(); },
                     [&e = s_.engine](float v) { e.setHeadphoneVolume(v); }},
                    s_.defaults),
      streamRow_(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("streamVolume"),
                 {[&e = s_.engine] { return e.streamVolume(); },
                  [&e = s_.engine](float v) { e.setStreamVolume(v); }},
                 s_.defaults) {
    AudioEngine& engine = s_.engine;
    connect(&engine, &AudioEngine::isRunningChanged, this, [this] {
        for (SourceStripModel* strip : extraStrips_)
            strip->setRunning(isRunning());
        primaryStrip_->setRunning(isRunning());
        emit isRunningChanged();
    });
    // Levels that arrive while the panel is hidden are dropped, not queued; `setShown` catches up
    // with the current ones.
    connect(&engine, &AudioEngine::levelChanged, this, [this] {
        if (shown_) emit levelChanged();
    });
    connect(&engine, &AudioEngine::sourceLevelsChanged, this, [this] {
        if (shown_) refreshLevels();
    });
    connect(&engine, &AudioEngine::absentSourcesChanged, this, [this] {
        // The primary strip can stand without a source, hence its `hasSource` test. Extra strips
        // are made from a source, so their key is enough.
        const QStringList& absent = s_.engine.absentSources();
        primaryStrip_->setAbsent(primaryStrip_->hasSource() && absent.contains(primaryStrip_->key()));
        for (SourceStripModel* strip : extraStrips_)
            strip->setAbsent(absent.contains(strip->key()));
    });
    // The title is the first source's name, so it can change with any change to the list.
    connect(&engine, &AudioEngine::sourcesChanged, this, [this] {
        rebuildStrips();
        emit primaryTitleChanged();
    });
    connect(&engine, &AudioEngine::gainsChanged, this, [this] {
        primaryStrip_->refreshGain();
        for (SourceStripModel* strip : extraStrips_)
            strip->refreshGain();
    });
    connect(&engine, &AudioEngine::fxParamsChanged, this, [this] {
        primaryStrip_->refreshFX();
        for (SourceStripModel* strip : extraStrips_)
            strip->refreshFX();
    });
    connect(&engine, &AudioEngine::muteDirectChanged, this, [this] {
        primaryStrip_->refreshDirectMute();
        for (SourceStripModel* strip : extraStrips_)
            strip->refreshDirectMute();
    });
    // `showBypass` depends on both engine states, so either signal has to announce it.
    connect(&engine, &AudioEngine::anyFXActiveChanged, this, &MainPanelModel::bypassChanged);
    connect(&engine, &AudioEngine::fxBypassedChanged, this, &MainPanelModel::bypassChanged);
    connect(&engine, &AudioEngine::lastErrorChanged, this, &MainPanelModel::lastErrorChanged);
    connect(&engine, &AudioEngine::headphoneVolumeChanged, &headphoneRow_,
            &VolumeRowModel::refresh);
    connect(&engine, &AudioEngine::streamVolumeChanged, &streamRow_, &VolumeRowModel::refresh);

    // The label is looked up from the preset list and the active identifier together; a change in
    // either can alter it.
    connect(&s_.presetStore, &PresetStore::presetsChanged, this,
            &MainPanelModel::presetLabelChanged);
    connect(&s_.presetStore, &PresetStore::activeIDChanged, this,
            &MainPanelModel::presetLabelChanged);
    // Matters while no source is selected: the title is then a translated prompt, not a source
    // name.
    connect(&s_.settings, &AppSettings::languageChanged, this,
            &MainPanelModel::primaryTitleChanged);

    // A menu model only asks to be dismissed; the flag that shows the menu lives here, so each
    // request is turned into a setter call.
    connect(&primarySourceMenu_, &GumMenuModel::dismissRequested, this,
            [this] { setShowPrimarySourceMenu(false); });
    connect(&extraSourceMenu_, &GumMenuModel::dismissRequested, this,
            [this] { setShowExtraSourceMenu(false); });
    connect(&presetsMenu_, &GumMenuModel::dismissRequested, this,
            [this] { setShowPresetsMenu(false); });
    connect(&appMenu_, &GumMenuModel::dismissRequested, this, [this] { setShowAppMenu(false); });

    // Last, once the connections stand: makes the first strips, including an empty primary strip
    // when the engine has no source.
    rebuildStrips();
}

MainPanelModel::~MainPanelModel() = default;

bool MainPanelModel::isRunning() const {
    return s_.engine.isRunning();
}

float MainPanelModel::level() const {
    return s_.engine.level();
}

QQmlListProperty<SourceStripModel> MainPanelModel::extraStripList() {
    using Strips = QQmlListProperty<SourceStripModel>;
    // Only the count and at functions are given, so QML can neither append nor clear. They read
    // the live member list through its address, and QML learns of changes from `stripsChanged`.
    return Strips(
        this, &extraStrips_,
        [](Strips* list) { return static_cast<QList<SourceStripModel*>*>(list->data)->size(); },
        [](Strips* list, qsizetype i) {
            return static_cast<QList<SourceStripModel*>*>(list->data)->at(i);
        });
}

QString MainPanelModel::primaryTitle() const {
    const auto& sources = s_.engine.sources();
    return sources.isEmpty() ? s_.settings.t(QStringLiteral("Choisir une source"))
                             : sources.constFirst().name();
}

QString MainPanelModel::presetLabel() const {
    return activePresetName(s_.presetStore.presets(), s_.presetStore.activeID())
        .value_or(QStringLiteral("Presets"));
}

bool MainPanelModel::presetActive() const {
    return activePresetName(s_.presetStore.presets(), s_.presetStore.activeID()).has_value();
}

bool MainPanelModel::showBypass() const {
    return s_.engine.anyFXActive() || s_.engine.fxBypassed();
}

bool MainPanelModel::fxBypassed() const {
    return s_.engine.fxBypassed();
}

QString MainPanelModel::lastError() const {
    return s_.engine.lastError().value_or(QString());
}

// Builds a strip for a source, or an empty one for nullopt, which gets no bindings, icon or remove
// action. The strip is a child of this model, but `rebuildStrips` disposes of it earlier when its
// source goes.
SourceStripModel* MainPanelModel::makeStrip(const std::optional<AudioSource>& source,
                                            bool removable) {
    SourceStripModel::Inputs inputs;
    if (source) {
        AudioEngine& engine = s_.engine;
        inputs.source = source;
        // The engine's binding is captured by value in both lambdas, because this local is gone by
        // the time the strip reads or writes through it. The same holds for the effects and mute
        // bindings below.
        const GainBinding gain = engine.gainBinding(*source);
        inputs.gain = ViewBinding<float>{[gain] { return gain.value(); },
                                         [gain](float g) { gain.setValue(g); }};
        const FXBinding fx = engine.fxBinding(*source);
        inputs.fx = ViewBinding<FXParams>{[fx] { return fx.value(); },
                                          [fx](FXParams f) { fx.setValue(f); }};
        const MuteDirectBinding direct = engine.muteDirectBinding(*source);
        inputs.directMute = ViewBinding<bool>{[direct] { return direct.value(); },
                                              [direct](bool d) { direct.setValue(d); }};
        // Only extra strips can be removed. The closure keeps its own copy of the source, as the
        // `source` argument does not outlive this call.
        if (removable)
            inputs.onRemove = [this, removed = *source] {
                // The strip that asked is replaced while its click is handled.
                QTimer::singleShot(0, this, [this, removed] { s_.engine.remove(removed); });
            };
        if (source->kind() == AudioSource::Kind::App)
            inputs.appIcon = applicationIcon(*source, s_.workspace);
        else
            inputs.symbol = deviceSymbol(source->deviceID(), s_.hardware);
    }
    auto* strip = new SourceStripModel(std::move(inputs), s_.defaults, this);
    // The engine's signals report only later changes, so a new strip is given the present state
    // here. Without this, a strip added while the engine runs would miss it until the next change.
    strip->setRunning(isRunning());
    if (source) {
        strip->setLevel(s_.engine.sourceLevels().value(source->id(), 0.0f));
        strip->setAbsent(s_.engine.absentSources().contains(source->id()));
    }
    return strip;
}

void MainPanelModel::rebuildStrips() {
    // A strip whose source stays in its place keeps its own state (an open
    // effects panel); the others go, once QML has seen the new list.
    const QList<AudioSource>& sources = s_.engine.sources();
    // The first source is the primary one and the rest are extras; nullopt stands for an empty
    // list.
    const std::optional<AudioSource> primary =
        sources.isEmpty() ? std::nullopt : std::optional<AudioSource>(sources.first());
    // An extra that moves up to first place gets a new strip, since a primary strip has no remove
    // action. From [A, B] to [B], A's strip and B's extra strip are both discarded.
    if (!primaryStrip_ || primaryStrip_->source() != primary) {
        if (primaryStrip_) primaryStrip_->deleteLater();
        primaryStrip_ = makeStrip(primary, false);
    }
    // `old` holds the strips not yet claimed. From [A, B, C] to [A, C, D], C's strip is taken
    // over, D gets a new one and B's is left in `old` to be deleted.
    QList<SourceStripModel*> old = extraStrips_;
    extraStrips_.clear();
    for (qsizetype i = 1; i < sources.size(); ++i) {
        const auto kept = std::find_if(old.begin(), old.end(), [&](SourceStripModel* strip) {
            return strip->source() == sources[i];
        });
        if (kept != old.end()) {
            extraStrips_.append(*kept);
            // A claimed strip must leave `old`: otherwise the loop below would delete it while it
            // is still shown.
            old.erase(kept);
        } else {
            extraStrips_.append(makeStrip(sources[i], true));
        }
    }
    for (SourceStripModel* strip : old)
        strip->deleteLater();
    emit stripsChanged();
}

void MainPanelModel::refreshLevels() {
    // A source without an entry reads 0, so its meter falls instead of keeping an old level.
    const auto& levels = s_.engine.sourceLevels();
    primaryStrip_->setLevel(levels.value(primaryStrip_->key(), 0.0f));
    for (SourceStripModel* strip : extraStrips_)
        strip->setLevel(levels.value(strip->key(), 0.0f));
}

void MainPanelModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    // Hiding only sets the flag. Showing goes on to read the current levels, and `shown_` is
    // already true by then.
    if (!shown) return;
    refreshLevels();
    emit levelChanged();
}

// The four menu flags share `menusChanged`, so a change to one makes QML read them all. The early
// return keeps a request to close a closed menu from emitting anything.
void MainPanelModel::setShowPrimarySourceMenu(bool show) {
    if (show == showPrimarySourceMenu_) return;
    showPrimarySourceMenu_ = show;
    emit menusChanged();
}

void MainPanelModel::setShowExtraSourceMenu(bool show) {
    if (show == showExtraSourceMenu_) return;
    showExtraSourceMenu_ = show;
    emit menusChanged();
}

void MainPanelModel::setShowPresetsMenu(bool show) {
    if (show == showPresetsMenu_) return;
    showPresetsMenu_ = show;
    emit menusChanged();
}

void MainPanelModel::setShowAppMenu(bool show) {
    if (show == showAppMenu_) return;
    showAppMenu_ = show;
    emit menusChanged();
}

void MainPanelModel::setAppMenu(std::function<QList<GumMenuItem>()> items) {
    appMenuItems_ = std::move(items);
    // With no entries left to build, an open menu is closed as well as withdrawn.
    if (!appMenuItems_) setShowAppMenu(false);
    emit hasAppMenuChanged();
}

void MainPanelModel::appeared() {
    s_.sources.refresh();
    s_.presetStore.restoreActive(s_.presets);
}

void MainPanelModel::toggleEngine() {
    if (s_.engine.isRunning())
        s_.engine.stop();
    else
        s_.engine.start();
}

// The order matters: the source lists are refreshed before `sourceMenuItems` reads them, and the
// items are in place before the menu shows. The items are not rebuilt while the menu stays open.
void MainPanelModel::openPrimarySourceMenu() {
    s_.sources.refresh();
    primarySourceMenu_.collapseAll();
    primarySourceMenu_.setItems(sourceMenuItems(false));
    setShowPrimarySourceMenu(true);
}

void MainPanelModel::openExtraSourceMenu() {
    s_.sources.refresh();
    extraSourceMenu_.collapseAll();
    extraSourceMenu_.setItems(sourceMenuItems(true));
    setShowExtraSourceMenu(true);
}

void MainPanelModel::openPresetsMenu() {
    // Built anew at each opening, so the entries match the presets and the active one at that
    // moment.
    presetsMenu_.setItems(presetMenuItems());
    setShowPresetsMenu(true);
}

void MainPanelModel::openAppMenu() {
    if (!appMenuItems_) return;
    appMenu_.setItems(appMenuItems_());
    setShowAppMenu(true);
}

void MainPanelModel::toggleBypass() {
    s_.engine.setFxBypassed(!s_.engine.fxBypassed());
}

QList<GumMenuItem> MainPanelModel::sourceMenuItems(bool asExtra) {
    const SourceMenuState state{s_.sources.runningApps(), s_.sources.playingPIDs(),
                                s_.sources.inputDeviceInfos(), s_.engine.sources()};
    // The actions capture this model, so the items must not be used after it is gone. `asExtra`
    // travels with them and decides whether a pick adds a source or replaces the primary one.
    SourceMenuActions actions;
    actions.choose = [this, asExtra](const AudioSource& source) { choose(source, asExtra); };
    // After the menu has closed: the chooser window is modal.
    actions.browse = [this, asExtra] {
        QTimer::singleShot(0, this, [this, asExtra] { browseForApp(asExtra); });
    };
    actions.appIcon = [this](const AudioSource& source) {
        return applicationIcon(source, s_.workspace);
    };
    actions.deviceSymbol = [this](AudioObjectID device) {
        return deviceSymbol(device, s_.hardware);
    };
    actions.t = [this](const QString& text) { return s_.settings.t(text); };
    // The namespace is spelled out to reach the free function; the bare name would find this
    // member instead.
    return velmora::sourceMenuItems(state, actions);
}

QList<GumMenuItem> MainPanelModel::presetMenuItems() {
    PresetMenuActions actions;
    actions.recall = [this](const Preset& preset) { s_.presetStore.recall(preset, s_.presets); };
    actions.remove = [this](const QUuid& id) { s_.presetStore.remove(id); };
    actions.savePrompt = [this] { savePresetPrompt(); };
    actions.t = [this](const QString& text) { return s_.settings.t(text); };
    // The third argument is true while at least one source is selected.
    return velmora::presetMenuItems(s_.presetStore.presets(), s_.presetStore.activeID(),
                                    !s_.engine.sources().isEmpty(), actions);
}

// No strip is touched here; `rebuildStrips` follows when the engine emits `sourcesChanged`.
void MainPanelModel::choose(const AudioSource& source, bool asExtra) {
    if (asExtra)
        s_.engine.add(source);
    else
        s_.engine.setPrimary(source);
}

void MainPanelModel::browseForApp(bool asExtra) {
    // Remembered until `finishChooser`, which is handed only the chosen path.
    chooserAsExtra_ = asExtra;
    applications_.setFilter(QString());
    applications_.setApplications(s_.chooser.installedApplications());
    chooserOpen_ = true;
    emit chooserOpenChanged();
}

void MainPanelModel::finishChooser(const QString& chosen) {
    // A second call for the same chooser does nothing, so one opening yields at most one source.
    if (!chooserOpen_) return;
    chooserOpen_ = false;
    emit chooserOpenChanged();
    if (chosen.isEmpty()) return;
    // Copied to a local because the launch callback may run after the chooser has been opened
    // again with the other value.
    const bool asExtra = chooserAsExtra_;
    const std::optional<ApplicationBundle> bundle = s_.workspace.readApplication(chosen);
    if (!bundle) return;
    // Without a bundle identifier the file name serves, extension included: "/apps/foo.desktop"
    // gives "foo.desktop".
    const QString bundleID = bundle->bundleIdentifier.value_or(QFileInfo(chosen).fileName());
    const QString name = bundle->displayName;

    const std::optional<RunningApplication> running =
        SourceManager::findApplication(s_.hardware, s_.workspace, bundleID);
    // An application that already runs is joined by its process identifier instead of being
    // launched again.
    if (running) {
        choose(AudioSource::app(running->pid, name, bundleID), asExtra);
        return;
    }
    // Called on the main thread, and only while the panel lives.
    launchThenJoin(s_.workspace, chosen, this,
                   [this, name, bundleID, asExtra](std::optional<std::int32_t> pid) {
                       // No process identifier means the launch failed: the error text names the
                       // application and no source is added. The source lists are refreshed in
                       // both cases.
                       if (pid)
                           choose(AudioSource::app(*pid, name, bundleID), asExtra);
                       else
                           s_.engine.setLastError(
                               s_.settings.t(QStringLiteral("Impossible de lancer")) +
                               QLatin1Char(' ') + name);
                       s_.sources.refresh();
                   });
}

void MainPanelModel::savePresetPrompt() {
    // Empty when no preset is active, so the prompt then starts blank.
    presetPromptName_ =
        activePresetName(s_.presetStore.presets(), s_.presetStore.activeID()).value_or(QString());
    presetPromptOpen_ = true;
    emit presetPromptChanged();
}

void MainPanelModel::finishPresetPrompt(bool save, const QString& name) {
    // Closes before any check, so a cancelled, blank or failed save also leaves the prompt closed.
    presetPromptOpen_ = false;
    emit presetPromptChanged();
    if (!save) return;
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty()) return;
    // The snapshot is taken now, so it holds the setup at confirmation, not at the prompt's
    // opening. A refused save is reported through the panel's error text.
    if (!s_.presetStore.save(s_.presets.snapshotPreset(trimmed)))
        s_.engine.setLastError(s_.settings.t(
            QStringLiteral("Preset non enregistré : un réglage n'est pas un nombre fini")));
}

} // namespace velmora
