/*
 * Keeps typed settings in one JSON file through a custom QSettings format. Setters pass through
 * setValue() and changed(), which either calls sync() at once or leaves the write to a single-shot
 * timer; flush() and the destructor write what the timer still holds. Readers fetch the QVariant
 * and test its exact type, so the conversion to and from JSON has to preserve types. Stored data
 * that cannot be read is copied to a side file before being replaced, and notices raised before a
 * handler exists wait in a queue.
 */
#include "platform/UserDefaults.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace velmora {
namespace {

// Data is kept as tagged base64 text; text that happens to start with the tag
// character is escaped by doubling it, so every string reads back unchanged.
constexpr QLatin1StringView kDataTag("@data:");

// Numbers are tested first and all become doubles, so an int 3 reads back as the double 3.0;
// readers therefore accept any numeric type instead of asking for an int. Lists and maps recurse,
// and a QStringList comes back as a QVariantList.
QJsonValue toJson(const QVariant& v) {
    if (isNumber(v)) return v.toDouble();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QByteArray:
        return QString(kDataTag) + QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), toJson(it.value()));
        return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QVariant& e : v.toList())
            a.append(toJson(e));
        return a;
    }
    default: {
        QString s = v.toString();
        // Doubling the first "@" keeps text apart from tagged data: "@data:x" is stored as
        // "@@data:x", which no longer starts with the tag, and fromJson() drops one "@" again.
        return s.startsWith(u'@') ? u'@' + s : s;
    }
    }
}

QVariant fromJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double:
        return j.toDouble();
    case QJsonValue::String: {
        const QString s = j.toString();
        // The tag is tested before the escape; the two cannot both match, as the second character
        // is "d" in one and "@" in the other. Text with a single "@" and no tag is returned as it
        // stands.
        if (s.startsWith(kDataTag))
            return QByteArray::fromBase64(s.mid(kDataTag.size()).toLatin1());
        if (s.startsWith(QLatin1StringView("@@"))) return s.mid(1);
        return s;
    }
    case QJsonValue::Object: {
        QVariantMap m;
        const QJsonObject o = j.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            m.insert(it.key(), fromJson(it.value()));
        return m;
    }
    case QJsonValue::Array: {
        QVariantList l;
        for (const QJsonValue& e : j.toArray())
            l.append(fromJson(e));
        return l;
    }
    // JSON null becomes an invalid QVariant, for which the typed readers return absent.
    default:
        return {};
    }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // An empty or blank file counts as having no settings. Returning false here would make
    // QSettings report a format error and open() would set the file aside.
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // Keys are whole QSettings keys, slashes included, so a nested JSON object is a dictionary
    // value and not a settings group.
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings::Format jsonFormat() {
    // The static makes the registration happen once; each registerFormat() call would otherwise
    // take another of the few custom format slots Qt has.
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

// Writes `bytes` to `base`, or to `base`.2, .3, … when that name is taken by
// other content; the path written (or already holding the same bytes).
std::optional<QString> writeAside(const QString& base, const QByteArray& bytes) {
    // With base "s.unreadable" the names tried are "s.unreadable", "s.unreadable.2", up to
    // "s.unreadable.999". Finding the same bytes already there ends the search, so setting the
    // same content aside at each start does not pile up copies.
    for (int n = 1; n < 1000; ++n) {
        const QString path = n == 1 ? base : base + u'.' + QString::number(n);
        QFile file(path);
        if (file.exists()) {
            if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return path;
            continue;
        }
        // NewOnly makes the open fail if the name was taken after the exists() test, so an earlier
        // copy is not overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return std::nullopt;
        if (file.write(bytes) != bytes.size()) {
            // A partial copy is removed, since callers take a returned path to mean that the
            // content is complete.
            file.remove();
            return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool isNumber(const QVariant& value) {
    // Bool is left out on purpose: QVariant would convert true to 1.0, and number() would then
    // accept a stored boolean.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

UserDefaults::UserDefaults() {
    open([] {
        return std::make_unique<QSettings>(jsonFormat(), QSettings::UserScope, "Velmora",
                                           "Velmora");
    });
}

UserDefaults::UserDefaults(const QString& path) {
    open([path] { return std::make_unique<QSettings>(path, jsonFormat()); });
}

// A settings file that cannot be read is kept aside and then replaced by an
// empty one, rather than silently overwritten at the first change. When no
// copy can be made the file stays as it is.
void UserDefaults::open(std::function<std::unique_ptr<QSettings>()> make) {
    pendingWrite_.setSingleShot(true);
    // The timer is both sender and context, as this class is no QObject. Being a member, it dies
    // with the object, so the captured `this` cannot be used afterwards.
    QObject::connect(&pendingWrite_, &QTimer::timeout, &pendingWrite_, [this] { sync(); });
    settings_ = make();
    // Only a format error leads to replacement; with any other status the settings object stays in
    // use.
    if (settings_->status() != QSettings::FormatError) return;
    const QString path = settings_->fileName();
    const std::optional<QString> aside = writeAside(path + ".unreadable", readAll(path));
    if (!aside) return;
    // No handler can be set yet during construction, so this notice is queued until
    // setNoticeHandler() is called.
    tell({Notice::Kind::setAside, *aside});
    // The old QSettings is destroyed before the file is removed because its destructor syncs; the
    // new object then starts from a missing file.
    settings_.reset();
    QFile::remove(path);
    settings_ = make();
}

UserDefaults::~UserDefaults() {
    flush();
}

bool UserDefaults::contains(const QString& key) const {
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    return settings_->value(key);
}

std::optional<double> UserDefaults::number(const QString& key) const {
    const QVariant v = value(key);
    if (isNumber(v)) return v.toDouble();
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const QVariant v = value(key);
    // The exact type is compared because QVariant converts freely: the text "true" would turn into
    // a boolean. The readers below do the same for their types.
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return std::nullopt;
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    return std::nullopt;
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
    return std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    settings_->setValue(key, value);
    changed();
}

void UserDefaults::setNumber(const QString& key, double value) {
    setValue(key, value);
}
void UserDefaults::setBoolean(const QString& key, bool value) {
    setValue(key, value);
}
void UserDefaults::setString(const QString& key, const QString& value) {
    setValue(key, value);
}
void UserDefaults::setData(const QString& key, const QByteArray& value) {
    setValue(key, value);
}
void UserDefaults::setDictionary(const QString& key, const QVariantMap& value) {
    setValue(key, value);
}

void UserDefaults::remove(const QString& key) {
    settings_->remove(key);
    changed();
}

void UserDefaults::changed() {
    // A waiting write will store this change too. Restarting the timer would let a steady stream
    // of changes postpone the write without end.
    if (pendingWrite_.isActive()) return;
    // Before the first write the clock is invalid and the interval counts as over, so the first
    // change is written at once. After a write at 0 ms, a change at 100 ms starts the timer with
    // 150 ms left, and one at 120 ms joins it.
    const qint64 since = sinceWrite_.isValid() ? sinceWrite_.elapsed() : kWriteIntervalMs;
    if (since >= kWriteIntervalMs)
        sync();
    else
        pendingWrite_.start(int(kWriteIntervalMs - since));
}

void UserDefaults::flush() {
    if (pendingWrite_.isActive()) sync();
}

// A failed write keeps the change in memory, so the run goes on as if stored.
void UserDefaults::sync() {
    // Stopping the timer first keeps an early write through flush() from being followed by a
    // second one. The clock restarts whether or not the write succeeds, so failing writes are
    // spaced out as well.
    pendingWrite_.stop();
    sinceWrite_.start();
    settings_->sync();
    if (settings_->status() != QSettings::AccessError || toldNotWritable_) return;
    // Set before telling, so a handler that causes another write does not get the same notice
    // again.
    toldNotWritable_ = true;
    tell({Notice::Kind::notWritable, fileName()});
}

QString UserDefaults::fileName() const {
    return settings_->fileName();
}

bool UserDefaults::keepAside(const QString& key) {
    const QVariant v = value(key);
    // Data is copied as its raw bytes; other types are wrapped as a JSON object holding the key,
    // since a bare value could not form a document for QJsonDocument.
    const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                                 ? v.toByteArray()
                                 : QJsonDocument(QJsonObject{{key, toJson(v)}}).toJson();
    const std::optional<QString> aside =
        writeAside(fileName() + u'.' + key + QStringLiteral(".unreadable"), bytes);
    if (aside) tell({Notice::Kind::setAside, *aside});
    return aside.has_value();
}

void UserDefaults::setNoticeHandler(std::function<void(const Notice&)> handler) {
    noticeHandler_ = std::move(handler);
    std::vector<Notice> pending;
    // The queue is emptied before the replay because tell() appends to pendingNotices_ when the
    // handler is empty; looping over the member itself would then change it during the iteration.
    pending.swap(pendingNotices_);
    for (const Notice& notice : pending)
        tell(notice);
}

void UserDefaults::tell(const Notice& notice) {
    if (noticeHandler_)
        noticeHandler_(notice);
    else
        pendingNotices_.push_back(notice);
}

} // namespace velmora
