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

QJsonValue toJson(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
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
    default:
        return {};
    }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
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
    static const QSettings::Format format = QSettings::registerFormat("json", readJson, writeJson);
    return format;
}

// A settings file that cannot be read is kept beside the new one rather than
// silently overwritten at the first change.
void keepUnreadableFile(QSettings& settings) {
    if (settings.status() != QSettings::FormatError) return;
    const QString path = settings.fileName();
    QFile::remove(path + ".unreadable");
    QFile::copy(path, path + ".unreadable");
}

} // namespace

UserDefaults::UserDefaults()
    : settings_(
          std::make_unique<QSettings>(jsonFormat(), QSettings::UserScope, "Velmora", "Velmora")) {
    keepUnreadableFile(*settings_);
}

UserDefaults::UserDefaults(const QString& path)
    : settings_(std::make_unique<QSettings>(path, jsonFormat())) {
    keepUnreadableFile(*settings_);
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::contains(const QString& key) const {
    return settings_->contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    return settings_->value(key);
}

std::optional<double> UserDefaults::number(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
        v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
        v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong)
        return v.toDouble();
    return std::nullopt;
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const QVariant v = value(key);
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
    settings_->sync();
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
    settings_->sync();
}

QString UserDefaults::fileName() const {
    return settings_->fileName();
}

} // namespace velmora
