/*
 * Converts the preset list to compact JSON and back, all or nothing in both directions. Encoding
 * checks the numbers of a preset, then builds nested objects through presetObject and
 * sourceObject. Decoding mirrors that with presetFrom and sourceFrom, which wrap one object each
 * in a Reader that remembers whether a read failed. One bad value therefore gives an absent
 * result, not a shortened list. The writing and the reading half spell out the key names and kind
 * texts separately, so a change to one has to be made in the other.
 */
#include "presets/PresetJson.h"

#include "effects/FXParamsJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <charconv>
#include <cmath>

namespace velmora {
namespace {

const QString kNilUuidText = QStringLiteral("00000000-0000-0000-0000-000000000000");

// The smallest magnitude that rounds to infinity as a 32-bit float.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// The shortest decimal that reads back to the same float, so 0.8 is written
// as 0.8 and not as the double nearest to the float.
QJsonValue floatValue(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    // Going through double and then narrowing rounds twice, so the result is checked; if it is not
    // the same float, the float's exact value is stored instead.
    return static_cast<float>(shortest) == value ? shortest : static_cast<double>(value);
}

bool isFinite(const FXParams& fx) {
    return std::isfinite(fx.tilt) && std::isfinite(fx.manualDB) && std::isfinite(fx.reverbMix);
}

// Guards encodePresets: Qt writes a number that is not finite as null, which requiredFloat
// refuses, so a single such gain would make the whole stored list unreadable.
bool isFinite(const Preset& preset) {
    if (!std::isfinite(preset.headphoneVolume) || !std::isfinite(preset.streamVolume)) return false;
    for (const PresetSource& source : preset.sources)
        if (!std::isfinite(source.gain) || (source.fx && !isFinite(*source.fx))) return false;
    return true;
}

QString kindText(PresetSource::Kind kind) {
    switch (kind) {
    case PresetSource::Kind::app:
        return QStringLiteral("app");
    case PresetSource::Kind::device:
        return QStringLiteral("device");
    case PresetSource::Kind::deviceChannels:
        return QStringLiteral("deviceChannels");
    }
    // Reached only for a value outside the enumerators; kindFrom would refuse the empty text.
    return {};
}

std::optional<PresetSource::Kind> kindFrom(const QString& text) {
    if (text == QLatin1String("app")) return PresetSource::Kind::app;
    if (text == QLatin1String("device")) return PresetSource::Kind::device;
    if (text == QLatin1String("deviceChannels")) return PresetSource::Kind::deviceChannels;
    return std::nullopt;
}

QJsonObject sourceObject(const PresetSource& source) {
    QJsonObject o{
        {"kind", kindText(source.kind)},
        {"name", source.name},
        {"gain", floatValue(source.gain)},
    };
    if (source.bundleID) o.insert("bundleID", *source.bundleID);
    if (source.deviceUID) o.insert("deviceUID", *source.deviceUID);
    // The cast selects the qint64 constructor of QJsonValue; where std::int64_t is long, the call
    // would be ambiguous without it.
    if (source.first) o.insert("first", static_cast<qint64>(*source.first));
    if (source.count) o.insert("count", static_cast<qint64>(*source.count));
    if (source.fx) o.insert("fx", toJson(*source.fx));
    return o;
}

QJsonObject presetObject(const Preset& preset) {
    QJsonArray sources;
    for (const PresetSource& source : preset.sources)
        sources.append(sourceObject(source));
    return QJsonObject{
        {"id", uuidText(preset.id)},
        {"name", preset.name},
        {"sources", sources},
        {"headphoneVolume", floatValue(preset.headphoneVolume)},
        {"streamVolume", floatValue(preset.streamVolume)},
    };
}

// Reads the keys of one object; the first failure makes every later read a
// no-op, and the caller drops the whole document.
class Reader {
public:
    // A value that is not an object is read as an empty one and counts as failed from the start.
    explicit Reader(const QJsonValue& value) : object_(value.toObject()), ok_(value.isObject()) {}

    bool ok() const { return ok_; }

    // A failed read returns an empty string and later reads still run, so nothing read may be used
    // until ok() has been checked. Once false, ok_ stays false.
    QString requiredString(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isString()) ok_ = false;
        return v.toString();
    }

    float requiredFloat(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        // The negated comparison would also refuse NaN. A number such as 1e39 is a valid double
        // but too large for a float, so it has to be refused before the narrowing cast.
        if (!v.isDouble() || !(std::fabs(v.toDouble()) < kFloatOverflow)) {
            ok_ = false;
            return 0.0f;
        }
        return static_cast<float>(v.toDouble());
    }

    QJsonArray requiredArray(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (!v.isArray()) ok_ = false;
        return v.toArray();
    }

    std::optional<QString> optionalString(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return std::nullopt;
        if (!v.isString()) return fail<QString>();
        return v.toString();
    }

    // For 2.5 the two fallbacks come back as 0 and 1, which differ, so it is refused; 3 gives 3
    // both times.
    std::optional<std::int64_t> optionalInteger(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return std::nullopt;
        // toInteger gives its fallback unless the number is integral and fits.
        if (!v.isDouble() || v.toInteger(0) != v.toInteger(1)) return fail<std::int64_t>();
        return v.toInteger();
    }

    std::optional<FXParams> optionalFX(const char* key) {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return std::nullopt;
        const std::optional<FXParams> fx = fxParamsFromJson(v);
        // A missing key has already returned above, so an absent result here means settings that
        // are present but unreadable.
        if (!fx) ok_ = false;
        return fx;
    }

private:
    static bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

    template <typename T> std::optional<T> fail() {
        ok_ = false;
        return std::nullopt;
    }

    QJsonObject object_;
    bool ok_;
};

std::optional<PresetSource> sourceFrom(const QJsonValue& value) {
    Reader r(value);
    PresetSource source;
    const std::optional<PresetSource::Kind> kind = kindFrom(r.requiredString("kind"));
    source.name = r.requiredString("name");
    source.bundleID = r.optionalString("bundleID");
    source.deviceUID = r.optionalString("deviceUID");
    source.first = r.optionalInteger("first");
    source.count = r.optionalInteger("count");
    source.gain = r.requiredFloat("gain");
    source.fx = r.optionalFX("fx");
    // An unknown kind text leaves the reader ok, hence the second test. The optional fields are
    // not compared with the kind: a device without a UID decodes, and EnginePresets::apply later
    // counts it as missing.
    if (!r.ok() || !kind) return std::nullopt;
    source.kind = *kind;
    return source;
}

std::optional<Preset> presetFrom(const QJsonValue& value) {
    Reader r(value);
    Preset preset;
    const std::optional<QUuid> id = parseUuid(r.requiredString("id"));
    preset.name = r.requiredString("name");
    const QJsonArray sources = r.requiredArray("sources");
    preset.headphoneVolume = r.requiredFloat("headphoneVolume");
    preset.streamVolume = r.requiredFloat("streamVolume");
    if (!r.ok() || !id) return std::nullopt;
    // Replaces the random id that a new Preset starts with; without this, the stored active id
    // would match nothing after loading.
    preset.id = *id;
    for (const QJsonValue& s : sources) {
        std::optional<PresetSource> source = sourceFrom(s);
        if (!source) return std::nullopt;
        preset.sources.append(*source);
    }
    return preset;
}

} // namespace

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text) {
    // Shuts out the braced form, which has 38 characters and which fromString would accept.
    if (text.size() != 36) return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString answers the nil UUID for text it cannot read.
    if (id.isNull() && text != kNilUuidText) return std::nullopt;
    return id;
}

std::optional<QByteArray> encodePresets(const QList<Preset>& presets) {
    QJsonArray array;
    for (const Preset& preset : presets) {
        if (!isFinite(preset)) return std::nullopt;
        array.append(presetObject(preset));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Preset>> decodePresets(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // An empty array decodes to an empty list, which is not the same as absent: PresetStore takes
    // absent for unreadable data that has to be kept aside.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<Preset> presets;
    for (const QJsonValue& value : document.array()) {
        std::optional<Preset> preset = presetFrom(value);
        if (!preset) return std::nullopt;
        presets.append(*preset);
    }
    return presets;
}

} // namespace velmora
