/*
 * Turns the arguments into at most one action with an optional value, and has a running Velmora
 * carry it out through a RemoteControl. The parse method must come first: it sets the action,
 * value and error that the later const methods read. When it returns false, usageError holds the
 * text to show; otherwise launches tells whether the action is one that may start the application,
 * and run maps it to a remote call or a property read and the answer to an exit code. Texts are
 * written in French and pass through t, while Qt's own parser messages go through a small
 * translator installed for the lifetime of the object.
 */
#include "app/CommandLine.h"

#include "Version.h"
#include "app/DBusSource.h"
#include "app/RemoteControl.h"
#include "settings/Translations.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QTranslator>

namespace velmora {
namespace {

// QCommandLineParser's own texts, which Qt writes in English, in French.
class ParserTexts : public QTranslator {
public:
    // Qt asks the installed translators in turn until one returns a non-null string, so a null
    // QString here means "not mine" and leaves other contexts to the next translator or to the
    // source text.
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        if (qstrcmp(context, "QCommandLineParser") != 0) return QString();
        static const QHash<QString, QString> french{
            {QStringLiteral("Usage: %1"), QStringLiteral("Utilisation : %1")},
            {QStringLiteral("[options]"), QStringLiteral("[options]")},
            {QStringLiteral("Options:"), QStringLiteral("Options :")},
            {QStringLiteral("Arguments:"), QStringLiteral("Arguments :")},
            {QStringLiteral("Unknown option '%1'."), QStringLiteral("Option inconnue « %1 ».")},
            {QStringLiteral("Unknown options: %1."), QStringLiteral("Options inconnues : %1.")},
            {QStringLiteral("Missing value after '%1'."),
             QStringLiteral("Valeur manquante après « %1 ».")},
            {QStringLiteral("Unexpected value after '%1'."),
             QStringLiteral("Valeur inattendue après « %1 ».")},
        };
        // A text missing from the table gives a null QString too, so Qt falls back to its English.
        // The %1 markers must survive in the French, since the parser fills them in afterwards.
        return french.value(QString::fromUtf8(sourceText));
    }
    // A QTranslator that has loaded no file reports itself empty; this one answers from its table,
    // so it has to say otherwise.
    bool isEmpty() const override { return false; }
};

} // namespace

// The option descriptions call t while the members are still being initialised, and t reads
// language_: that member must be declared before the options.
CommandLine::CommandLine(QString language)
    : language_(std::move(language)),
      start_(QStringLiteral("start"),
             t(QStringLiteral("Démarre le mix (lance Velmora s'il ne tourne pas)."))),
      stop_(QStringLiteral("stop"), t(QStringLiteral("Arrête le mix."))),
      toggle_(QStringLiteral("toggle"), t(QStringLiteral("Démarre ou arrête le mix."))),
      preset_(QStringLiteral("preset"),
              t(QStringLiteral("Rappelle le preset NOM (lance Velmora s'il ne tourne pas).")),
              t(QStringLiteral("NOM"))),
      mute_(QStringLiteral("mute"), t(QStringLiteral("Coupe la source CLÉ.")),
            t(QStringLiteral("CLÉ"))),
      unmute_(QStringLiteral("unmute"), t(QStringLiteral("Rétablit le son de la source CLÉ.")),
              t(QStringLiteral("CLÉ"))),
      toggleMute_(QStringLiteral("toggle-mute"),
                  t(QStringLiteral("Coupe ou rétablit la source CLÉ.")), t(QStringLiteral("CLÉ"))),
      list_(QStringLiteral("list"),
            t(QStringLiteral("Liste les sources (clé puis nom) et les presets, un par ligne."))),
      settings_(QStringLiteral("settings"),
                t(QStringLiteral("Ouvre la fenêtre des réglages (lance Velmora s'il ne tourne "
                                 "pas)."))),
      help_(QStringList{QStringLiteral("h"), QStringLiteral("help")},
            t(QStringLiteral("Affiche cette aide."))),
      version_(QStringList{QStringLiteral("v"), QStringLiteral("version")},
               t(QStringLiteral("Affiche la version."))) {
    // Any language but "en" gets the French parser texts. A translator can only be installed on an
    // existing application object; without one, the parser keeps Qt's English.
    if (language_ != QLatin1String("en") && QCoreApplication::instance()) {
        parserTexts_ = std::make_unique<ParserTexts>();
        QCoreApplication::installTranslator(parserTexts_.get());
    }
    parser_.setApplicationDescription(
        t(QStringLiteral("Mélange des applications et des micros dans un micro virtuel.")));
    parser_.addOptions({start_, stop_, toggle_, preset_, mute_, unmute_, toggleMute_, list_,
                        settings_, help_, version_});
}

// Withdraws the translator before the member that owns it is destroyed, so that Qt never consults
// a dead object. The pointer is null when none was installed.
CommandLine::~CommandLine() {
    if (parserTexts_) QCoreApplication::removeTranslator(parserTexts_.get());
}

QString CommandLine::t(const QString& text) const {
    return translateText(text, language_);
}

// Expects the program name as the first argument, as QCommandLineParser does. Resets the results
// first, so a second call starts afresh. After a false return only the error counts: the action
// may be launch or the last option matched.
bool CommandLine::parse(const QStringList& arguments) {
    action_ = Action::launch;
    value_.clear();
    error_.clear();
    // Unlike process, the parser's parse neither prints nor exits on an error, which leaves the
    // reporting to the caller.
    if (!parser_.parse(arguments)) {
        error_ = parser_.errorText();
        return false;
    }
    if (!parser_.positionalArguments().isEmpty()) {
        error_ = t(QStringLiteral("Argument inattendu :")) + QLatin1Char(' ') +
                 parser_.positionalArguments().constFirst();
        return false;
    }
    const std::pair<const QCommandLineOption*, Action> actions[] = {
        {&start_, Action::start},
        {&stop_, Action::stop},
        {&toggle_, Action::toggle},
        {&preset_, Action::preset},
        {&mute_, Action::mute},
        {&unmute_, Action::unmute},
        {&toggleMute_, Action::toggleMute},
        {&list_, Action::list},
        {&settings_, Action::settings},
        {&help_, Action::help},
        {&version_, Action::version},
    };
    int given = 0;
    // For example, "--start --start" gives 1 and passes, "--mute a --mute b" gives 2 and is
    // refused, as is "--mute a --stop". With nothing given, the action stays launch.
    for (const auto& [option, action] : actions) {
        // A valued option given twice counts twice; a flag, once.
        const qsizetype times = option->valueName().isEmpty() ? (parser_.isSet(*option) ? 1 : 0)
                                                              : parser_.values(*option).size();
        if (times == 0) continue;
        given += int(times);
        action_ = action;
        if (!option->valueName().isEmpty()) value_ = parser_.value(*option);
    }
    if (given > 1) {
        error_ = t(QStringLiteral("Une seule action à la fois."));
        return false;
    }
    return true;
}

bool CommandLine::launches() const {
    return action_ == Action::launch || action_ == Action::start || action_ == Action::preset ||
           action_ == Action::settings;
}

QString CommandLine::usageError() const {
    return error_ + QLatin1Char('\n') + t(QStringLiteral("Essayez « velmora --help »."));
}

QString CommandLine::helpText() const {
    return parser_.helpText();
}

QString CommandLine::versionText() const {
    return QStringLiteral("velmora ") + QString::fromUtf8(kShortVersion);
}

QString CommandLine::notRunningText() const {
    return t(QStringLiteral("Velmora ne tourne pas."));
}

// Help and version return ok without printing or touching the remote; their texts come from
// helpText and versionText.
CommandLine::Exit CommandLine::run(RemoteControl& remote, QTextStream& out,
                                   QTextStream& err) const {
    RemoteControl::Answer answer;
    switch (action_) {
    case Action::list: {
        const std::optional<QVariantMap> properties = remote.properties();
        if (!properties) {
            err << notRunningText() << Qt::endl;
            return notRunning;
        }
        // The text ends its own lines, so no endl flushes it; hence the explicit flush.
        out << listText(*properties);
        out.flush();
        return ok;
    }
    case Action::launch:
        answer = remote.call(QStringLiteral("ShowPanel"));
        break;
    case Action::settings:
        answer = remote.call(QStringLiteral("ShowSettings"));
        break;
    case Action::start:
        answer = remote.call(QStringLiteral("Start"));
        break;
    case Action::stop:
        answer = remote.call(QStringLiteral("Stop"));
        break;
    case Action::toggle:
        answer = remote.call(QStringLiteral("Toggle"));
        break;
    case Action::preset:
        answer = remote.call(QStringLiteral("ApplyPreset"), {value_});
        break;
    case Action::mute:
        answer = remote.call(QStringLiteral("SetMuted"), {value_, true});
        break;
    case Action::unmute:
        answer = remote.call(QStringLiteral("SetMuted"), {value_, false});
        break;
    // Only the key is sent: the receiver decides the new state, so nothing has to be read first.
    case Action::toggleMute:
        answer = remote.call(QStringLiteral("ToggleMuted"), {value_});
        break;
    case Action::help:
    case Action::version:
        return ok;
    }
    switch (answer.status) {
    case RemoteControl::Answer::Status::done:
        return ok;
    case RemoteControl::Answer::Status::notRunning:
        err << notRunningText() << Qt::endl;
        return notRunning;
    case RemoteControl::Answer::Status::failed:
        err << answer.error << Qt::endl;
        return failed;
    }
    // Reached only if the status matches none of the cases above.
    return failed;
}

// One tab-separated line per entry, sources before presets: key and name, then preset name and its
// state. Missing properties give empty lists, and so an empty text.
QString CommandLine::listText(const QVariantMap& properties) const {
    QString text;
    DBusSourceList sources;
    const QVariant value = properties.value(QStringLiteral("Sources"));
    // A custom type read over D-Bus arrives as a QDBusArgument still to be demarshalled; a variant
    // that already holds the list is taken as it is.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> sources;
    else
        sources = value.value<DBusSourceList>();
    for (const DBusSource& source : sources)
        text += source.key + QLatin1Char('\t') + source.name + QLatin1Char('\n');
    const QString active = properties.value(QStringLiteral("ActivePreset")).toString();
    for (const QString& name : properties.value(QStringLiteral("Presets")).toStringList())
        text += name + QLatin1Char('\t') +
                (name == active ? t(QStringLiteral("preset actif")) : QStringLiteral("preset")) +
                QLatin1Char('\n');
    return text;
}

} // namespace velmora
