/*
 * Answers whether the desktop and its panel are dark by trying several sources in order of
 * preference. The constructor subscribes to the settings portal and queries it asynchronously; the
 * reply and later signals both store colorScheme_ and emit changed(). Palette changes arrive
 * through an event filter on the application object and emit the same signal. The questions are
 * answered afresh at each call, so listeners ask again after changed().
 */
#include "platform/linux/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QSettings>
#include <QStandardPaths>

namespace velmora {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// Other values, 0 included, express no choice and let the next source decide.
constexpr std::uint32_t kPrefersDark = 1;
constexpr std::uint32_t kPrefersLight = 2;

// The portal wraps the value in one or two variants depending on its version.
std::optional<std::uint32_t> schemeFrom(QVariant v) {
    // Unwrapping in a loop handles either depth: a variant holding a variant holding 1 gives 1, as
    // does a single variant holding 1. A value that does not convert to an unsigned number gives
    // absent.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const std::uint32_t scheme = v.toUInt(&ok);
    return ok ? std::optional(scheme) : std::nullopt;
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent) : SystemAppearance(parent) {
    // Without a GUI application there is no palette to follow, so no filter is needed; the cast
    // also covers a missing application object, as it returns null for null.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QCoreApplication::instance()->installEventFilter(this);
    readPortal();
}

bool DesktopAppearance::isDark() const {
    // An absent scheme equals neither constant, so both tests fail and the palette is used.
    if (colorScheme_ == kPrefersDark) return true;
    if (colorScheme_ == kPrefersLight) return false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Lightness runs from 0 to 255 and 128 splits it in half: a window colour of 240,240,240
    // counts as light, while 49,54,59 has lightness 54 and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

std::optional<bool> DesktopAppearance::panelIsDark() const {
    std::optional<QColor> kde;
    // The variable can list several names separated by colons, hence a search within it and not a
    // comparison.
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"))) {
        const QString file =
            QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
        if (!file.isEmpty()) kde = kdePanelColor(file);
    }
    const QString theme =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QIcon::themeName() : QString();
    return panelIsDark(kde, theme, colorScheme_);
}

std::optional<bool> DesktopAppearance::panelIsDark(const std::optional<QColor>& kdePanel,
                                                   const QString& iconTheme,
                                                   std::optional<std::uint32_t> colorScheme) {
    // A known panel colour outranks the rest. The theme name comes before the scheme, so
    // "breeze-dark" gives dark even when the portal prefers light; a name without the suffix
    // proves nothing and falls through.
    if (kdePanel) return kdePanel->lightness() < 128;
    if (iconTheme.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive)) return true;
    if (colorScheme == kPrefersDark) return true;
    if (colorScheme == kPrefersLight) return false;
    return std::nullopt;
}

std::optional<QColor> DesktopAppearance::kdePanelColor(const QString& kdeglobals) {
    const QSettings file(kdeglobals, QSettings::IniFormat);
    // QSettings splits an unquoted ini value at its commas, so "49,54,59" arrives as three
    // strings. Entries after the third are ignored.
    const QStringList rgb = file.value(QStringLiteral("Colors:Window/BackgroundNormal")).toStringList();
    if (rgb.size() < 3) return std::nullopt;
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = rgb[i].trimmed().toInt(&ok);
        // One bad channel rejects the whole colour, so panelIsDark() falls back to its other
        // sources and does not judge a half-read value.
        if (!ok || channels[i] < 0 || channels[i] > 255) return std::nullopt;
    }
    return QColor(channels[0], channels[1], channels[2]);
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    // The event is passed on, not consumed, so the application still handles its own palette
    // change.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return SystemAppearance::eventFilter(watched, event);
}

// Asked without waiting, so a missing portal never holds up start-up; until it
// answers the palette decides.
void DesktopAppearance::readPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribing before asking means a change made while the query is under way is still
    // reported.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                       kSettingsInterface, QStringLiteral("Read"));
    call << kAppearanceGroup << kColorSchemeKey;
    // The watcher is a child of this object, so it goes away too if the object is destroyed before
    // the reply or the 2000 ms timeout.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // On an error colorScheme_ keeps what it had, normally absent, and nothing is emitted
        // because no answer changed.
        if (reply.isError()) return;
        colorScheme_ = schemeFrom(QVariant::fromValue(reply.value()));
        emit changed();
    });
}

void DesktopAppearance::portalSettingChanged(const QString& group, const QString& key,
                                             const QDBusVariant& value) {
    // The portal sends this signal for its other settings too, so both group and key must match.
    if (group != kAppearanceGroup || key != kColorSchemeKey) return;
    colorScheme_ = schemeFrom(value.variant());
    emit changed();
}

} // namespace velmora
