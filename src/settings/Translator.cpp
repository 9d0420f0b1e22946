#include "settings/Translator.h"

#include "settings/AppSettings.h"

namespace velmora {

Translator::Translator(const AppSettings& settings, QObject* parent)
    : QTranslator(parent), settings_(settings) {}

QString Translator::translate(const char*, const char* sourceText, const char*, int) const {
    const QString source = QString::fromUtf8(sourceText);
    const QString translated = settings_.t(source);
    // An empty answer tells Qt to show the source text.
    return translated == source ? QString() : translated;
}

} // namespace velmora
