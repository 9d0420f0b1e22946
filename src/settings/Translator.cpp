#include "settings/Translator.h"

#include "settings/AppSettings.h"

#include <QLibraryInfo>

namespace velmora {

Translator::Translator(const AppSettings& settings, QObject* parent)
    : QTranslator(parent), settings_(settings) {
    // Missing (the package is not installed): Qt's texts stay in English.
    (void)qtFrench_.load(QStringLiteral("qtbase_fr"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString Translator::translate(const char* context, const char* sourceText,
                              const char* disambiguation, int n) const {
    const QString source = QString::fromUtf8(sourceText);
    const QString translated = settings_.t(source);
    if (translated != source) return translated;
    if (settings_.language() == QLatin1String("fr"))
        return qtFrench_.translate(context, sourceText, disambiguation, n);
    // An empty answer tells Qt to show the source text.
    return QString();
}

} // namespace velmora
