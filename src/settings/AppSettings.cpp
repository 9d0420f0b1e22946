/*
 * Keeps the appearance and language choices in step with the user defaults and derives the dark
 * flag the views draw with. A stored choice is read once, at construction; after that the setters
 * write through and signal only real changes. The dark flag is recomputed from the appearance and,
 * when none is forced, from the desktop.
 */
#include "settings/AppSettings.h"

#include "platform/SystemAppearance.h"
#include "platform/UserDefaults.h"
#include "settings/Translations.h"

namespace velmora {
namespace {

const QString kAppearanceKey = QStringLiteral("appearance");
const QString kLanguageKey = QStringLiteral("language");

} // namespace

AppSettings::AppSettings(UserDefaults& defaults, SystemAppearance& system, QObject* parent)
    : QObject(parent), defaults_(defaults), system_(system),
      appearance_(defaults.string(kAppearanceKey).value_or(QStringLiteral("auto"))),
      language_(defaults.string(kLanguageKey).value_or(QStringLiteral("fr"))) {
    // With this as context object, the connection ends when the settings are destroyed.
    connect(&system_, &SystemAppearance::changed, this, [this] {
        if (appearance_ != QLatin1String("light") && appearance_ != QLatin1String("dark"))
            applyAppearance();
    });
    // Applied once the event loop runs, so the application object is complete;
    // a queued call to a destroyed object is dropped.
    QMetaObject::invokeMethod(this, &AppSettings::applyAppearance, Qt::QueuedConnection);
}

void AppSettings::setAppearance(const QString& appearance) {
    defaults_.setString(kAppearanceKey, appearance);
    const bool changed = appearance != appearance_;
    // Assigned before the signal, so a slot that reads the property gets the new value; dark is
    // still the old one then.
    appearance_ = appearance;
    if (changed) emit appearanceChanged();
    applyAppearance();
}

void AppSettings::setLanguage(const QString& language) {
    defaults_.setString(kLanguageKey, language);
    if (language == language_) return;
    language_ = language;
    emit languageChanged();
}

void AppSettings::applyAppearance() {
    bool dark;
    if (appearance_ == QLatin1String("light"))
        dark = false;
    else if (appearance_ == QLatin1String("dark"))
        dark = true;
    else
        dark = system_.isDark();
    // dark_ starts false, so a first run that resolves to light emits nothing.
    if (dark == dark_) return;
    dark_ = dark;
    emit darkChanged();
}

QString AppSettings::t(const QString& text) const {
    return translateText(text, language_);
}

} // namespace velmora
