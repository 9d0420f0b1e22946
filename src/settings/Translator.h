#pragma once

#include <QTranslator>

namespace velmora {

class AppSettings;

// Answers Qt's translation requests (qsTr in QML, tr in C++) from the same
// table as AppSettings::t, in the language the settings hold at the moment of
// the request. Installed once; when the language changes the views re-run
// their translations (QQmlEngine::retranslate on AppSettings::languageChanged).
// Qt's own texts (a dialog's buttons) come from Qt's French catalogue.
class Translator : public QTranslator {
    Q_OBJECT

public:
    explicit Translator(const AppSettings& settings, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const AppSettings& settings_;
    QTranslator qtFrench_;
};

} // namespace velmora
