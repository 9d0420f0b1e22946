#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// A freedesktop desktop entry of type Application (a .desktop file), read from
// its [Desktop Entry] group. Entries come from outside: their Exec line is
// split into a program and arguments here and is never given to a shell.
class DesktopEntry {
public:
    // Absent when the file cannot be read or is not an application entry.
    static std::optional<DesktopEntry> read(const QString& path);
    // Parses the contents of an entry file.
    static std::optional<DesktopEntry> parse(const QString& path, const QByteArray& contents);

    const QString& path() const { return path_; }
    // The value of a key with the string escapes (\s \n \t \r \\) undone;
    // empty when absent.
    QString value(const QString& key) const;
    // The value for the user's language (LC_ALL, LC_MESSAGES or LANG), as the
    // desktop-entry format matches lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER,
    // lang, then the plain key.
    QString localized(const QString& key) const;
    bool boolean(const QString& key) const { return value(key) == QLatin1String("true"); }

    QString name() const { return localized("Name"); }
    QString icon() const { return localized("Icon"); }
    // Shown in menus: neither NoDisplay nor Hidden.
    bool visible() const { return !boolean("NoDisplay") && !boolean("Hidden"); }

    // Exec split into words by its quoting rules, with every field code (%f,
    // %U, %i, ...) removed and %% kept as %; absent when it is missing or
    // malformed (an unclosed quote, a lone %).
    std::optional<QStringList> command() const;
    // The basename of Exec's program (after an `env VAR=x` prefix), for telling
    // which running process an entry starts; empty when Exec is unusable.
    QString programName() const;

    // Splits an Exec value (string escapes already undone).
    static std::optional<QStringList> splitExec(const QString& exec);
    // One argument written for an Exec line, quoted when it has to be.
    static QString quoteExecArgument(const QString& argument);

private:
    QString path_;
    QMap<QString, QString> values_; // raw values by key, "Name[fr]" included
};

} // namespace velmora
