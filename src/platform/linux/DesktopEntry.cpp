/*
 * Reads a desktop entry into a map of raw key texts and answers questions from that map. read()
 * feeds parse(), which stores the strings as written; value() undoes the string escapes on each
 * lookup, and localized() picks a key and then goes through value(). command() applies the second
 * layer, Exec quoting, to the already unescaped text with splitExec(), and programName() works
 * from its words. quoteExecArgument() goes the other way through both layers, so it has to stay in
 * step with unescape() and splitExec().
 */
#include "platform/linux/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

QString unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == 's')
            out += ' ';
        else if (next == 'n')
            out += '\n';
        else if (next == 't')
            out += '\t';
        else if (next == 'r')
            out += '\r';
        else if (next == '\\')
            out += '\\';
        else
            out += QString('\\') + next; // not a string escape: Exec quoting may want it
    }
    return out;
}

// lang_COUNTRY@MODIFIER from the environment; empty for C and POSIX.
QString userLocale() {
    // The first variable that is not empty decides, even when it says C: LC_ALL=C with LANG=fr_FR
    // gives no locale.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name);
        if (value.isEmpty()) continue;
        const qsizetype dot = value.indexOf('.');
        if (dot >= 0) {
            // The encoding goes and the modifier stays: de_DE.UTF-8@euro has its dot at 5 and its
            // @ at 11, which leaves de_DE@euro.
            const qsizetype at = value.indexOf('@', dot);
            value = value.left(dot) + (at >= 0 ? value.mid(at) : QString());
        }
        return value == "C" || value == "POSIX" ? QString() : value;
    }
    return {};
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Entries are small; a huge file is not one.
    return parse(path, file.read(1 << 20));
}

std::optional<DesktopEntry> DesktopEntry::parse(const QString& path, const QByteArray& contents) {
    DesktopEntry entry;
    entry.path_ = path;
    bool inMainGroup = false, seenMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            if (inMainGroup && seenMainGroup) return std::nullopt; // a second one: malformed
            seenMainGroup = seenMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf('=');
        // A line without =, or with nothing before it, is skipped and does not spoil the entry.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        // The first of duplicate keys wins. Only the first = separates, so Exec=env A=b app keeps
        // the later one in its value.
        if (!entry.values_.contains(key)) entry.values_.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!seenMainGroup || entry.value("Type") != QLatin1String("Application")) return std::nullopt;
    return entry;
}

QString DesktopEntry::value(const QString& key) const {
    return unescape(values_.value(key));
}

QString DesktopEntry::localized(const QString& key) const {
    const QString locale = userLocale();
    if (!locale.isEmpty()) {
        const qsizetype at = locale.indexOf('@');
        const QString modifier = at >= 0 ? locale.mid(at) : QString();
        const QString langCountry = at >= 0 ? locale.left(at) : locale;
        // For a locale without a country, such as fr, lang equals langCountry; the repeated
        // candidate only costs a second lookup.
        const QString lang = langCountry.section('_', 0, 0);
        QStringList candidates;
        if (!modifier.isEmpty()) candidates << langCountry + modifier;
        candidates << langCountry;
        if (!modifier.isEmpty()) candidates << lang + modifier;
        candidates << lang;
        for (const QString& c : candidates) {
            const QString localizedKey = key + '[' + c + ']';
            if (values_.contains(localizedKey)) return value(localizedKey);
        }
    }
    return value(key);
}

// Walks the text once with two flags: quoted inside double quotes, inWord once the current word
// exists, even if it is still empty. The second flag is what lets "" yield an empty argument while
// a run of blanks yields nothing.
std::optional<QStringList> DesktopEntry::splitExec(const QString& exec) {
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a backslash escapes just these four characters; before another one
                // it is an ordinary character and stays.
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == '%') {
            if (i + 1 == exec.size()) return std::nullopt;
            const QChar code = exec[++i];
            if (code == '%')
                word += '%';
            else if (!QStringLiteral("fFuUdDnNickvm").contains(code))
                return std::nullopt;
            inWord = true; // a word that was only a field code is dropped below
            // --file=%f leaves --file= because the word already has text, while a lone %U before a
            // blank or the end leaves no word. In %f%u the first code is followed by %, so the
            // second does the dropping.
            if (code != '%' && word.isEmpty() &&
                (i + 1 == exec.size() || exec[i + 1] == ' ' || exec[i + 1] == '\t'))
                inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inWord) words << word;
    return words;
}

std::optional<QStringList> DesktopEntry::command() const {
    const QString exec = value("Exec");
    if (exec.trimmed().isEmpty()) return std::nullopt;
    auto words = splitExec(exec);
    // An Exec of nothing but field codes splits into no words and is refused too, so callers may
    // take the first word unchecked.
    if (!words || words->isEmpty()) return std::nullopt;
    return words;
}

QString DesktopEntry::programName() const {
    const auto words = command();
    if (!words) return {};
    qsizetype i = 0;
    // For env LANG=C app, i starts at 1, passes LANG=C and stops at 2, giving app. With nothing
    // after the assignments the name is empty.
    if (QFileInfo((*words)[0]).fileName() == QLatin1String("env")) {
        i = 1;
        while (i < words->size() && (*words)[i].contains('='))
            ++i;
    }
    return i < words->size() ? QFileInfo((*words)[i]).fileName() : QString();
}

QString DesktopEntry::quoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to become "", or splitExec() would see no word at all.
    const bool plain = !argument.isEmpty() &&
                       std::none_of(argument.begin(), argument.end(),
                                    [](QChar c) { return reserved.contains(c); }) &&
                       !argument.contains('%');
    if (plain) return argument;
    // a$b becomes "a\$b" in the loop and "a\\$b" after the doubling. Reading it back, unescape()
    // restores the first form and splitExec() then yields a$b.
    QString quoted = "\"";
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c; // a % inside quotes is not a field code
    }
    quoted += '"';
    // The string escapes apply first when the line is read back: double the
    // backslashes for them.
    return quoted.replace("\\", "\\\\");
}

} // namespace velmora
