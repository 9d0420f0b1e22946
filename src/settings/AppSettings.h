#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class SystemAppearance;
class UserDefaults;

// The interface preferences: appearance ("auto", "light", "dark") and language
// ("fr", "en"), kept in the user defaults, and the translation of the
// interface's French texts. One instance for the whole run, main thread only.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    // What the views' theme draws with: the forced appearance, or the
    // desktop's when none is forced.
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    // `system` tells whether the desktop is dark and when that changes; it
    // must outlive the settings.
    AppSettings(UserDefaults& defaults, SystemAppearance& system, QObject* parent = nullptr);

    QString appearance() const { return appearance_; }
    // Stored, then applied, on every assignment.
    void setAppearance(const QString& appearance);

    QString language() const { return language_; }
    // Stored on every assignment. Views re-translate on languageChanged.
    void setLanguage(const QString& language);

    bool dark() const { return dark_; }

    // Sets `dark` from `appearance`: forced for "light" and "dark", the
    // desktop's for any other value.
    void applyAppearance();

    // The English entry of a French interface text when the language is "en";
    // the text itself otherwise.
    Q_INVOKABLE QString t(const QString& text) const;

signals:
    void appearanceChanged();
    void languageChanged();
    void darkChanged();

private:
    UserDefaults& defaults_;
    SystemAppearance& system_;
    QString appearance_;
    QString language_;
    bool dark_ = false;
};

} // namespace velmora
