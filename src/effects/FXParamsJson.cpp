/*
 * Converts effect settings, singly or in a map by name, to JSON and back. Writing puts out every
 * field, defaults included. Reading starts from a default record and overwrites the fields whose
 * keys are present; the first value of a wrong type or range rejects the whole record, and one
 * rejected record rejects the whole map. The reason then travels up as text through the optional
 * error pointer.
 */
#include "effects/FXParamsJson.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// The shortest decimal that reads back to the same float ("0.1", not
// "0.10000000149011612"), unless going through double would change it.
QJsonValue floatValue(float value) {
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    std::from_chars(text, written.ptr, shortest);
    // For 0.1f the text "0.1" is parsed as the double 0.1, which narrows to the same float, so the
    // short form is returned.
    if (static_cast<float>(shortest) == value) return shortest;
    return static_cast<double>(value);
}

// The smallest magnitude that rounds to infinity as a float: halfway between
// the largest float and 2^128.
constexpr double floatOverflow = 0x1.ffffffp127;

// Reads the keys of one record, remembering the first failure.
class Reader {
public:
    explicit Reader(QJsonObject object) : object_(std::move(object)) {}

    // The two defaults tell a real result from a fallback: 3 gives 3 both times, while 2.5 gives 0
    // and then 1 and is refused. Table ranges are not checked here.
    void readInteger(const char* key, std::int64_t& field) {
        QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return;
        // toInteger gives its default unless the number is integral and fits.
        if (!v.isDouble() || v.toInteger(0) != v.toInteger(1)) return fail(key, "an integer");
        field = v.toInteger();
    }

    void readFloat(const char* key, float& field) {
        QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return;
        if (!v.isDouble()) return fail(key, "a number");
        double d = v.toDouble();
        // Written as a negated "less than" so that NaN is refused too. It must come before the
        // cast, since narrowing a double beyond the float range is undefined; 1e39, for example,
        // stops here.
        if (!(std::fabs(d) < floatOverflow))
            return fail(key, "a number in the range of a 32-bit float");
        field = static_cast<float>(d);
    }

    void readBool(const char* key, bool& field) {
        QJsonValue v = object_.value(QLatin1String(key));
        if (absent(v)) return;
        if (!v.isBool()) return fail(key, "a boolean");
        field = v.toBool();
    }

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    // After a failure every key counts as absent, so later reads change nothing and the first
    // message stays. A missing key and an explicit null both leave the field at its default.
    bool absent(const QJsonValue& v) const { return failed() || v.isUndefined() || v.isNull(); }

    void fail(const char* key, const char* expected) {
        error_ =
            QStringLiteral("\"%1\": expected %2").arg(QLatin1String(key), QLatin1String(expected));
    }

    QJsonObject object_;
    QString error_;
};

// T appears only in the return type, so callers have to name it. A null error pointer drops the
// text.
template <typename T> std::optional<T> failure(QString* error, const QString& text) {
    if (error) *error = text;
    return std::nullopt;
}

} // namespace

QJsonObject toJson(const FXParams& params) {
    // The casts give QJsonValue its own integer type; std::int64_t can be a different type of the
    // same width, such as long.
    return QJsonObject{
        {"lowcut", static_cast<qint64>(params.lowcut)},
        {"tilt", floatValue(params.tilt)},
        {"comp", static_cast<qint64>(params.comp)},
        {"autoGain", params.autoGain},
        {"manualDB", floatValue(params.manualDB)},
        {"reverbChar", static_cast<qint64>(params.reverbChar)},
        {"reverbMix", floatValue(params.reverbMix)},
        {"plosive", params.plosive},
        {"denoise", params.denoise},
    };
}

std::optional<FXParams> fxParamsFromJson(const QJsonValue& value, QString* error) {
    if (!value.isObject())
        return failure<FXParams>(error, QStringLiteral("effect settings: expected an object"));
    // The order of the reads decides which error is reported: with both tilt and comp wrong, the
    // message names tilt. Unknown keys are ignored.
    FXParams params;
    Reader reader(value.toObject());
    reader.readInteger("lowcut", params.lowcut);
    reader.readFloat("tilt", params.tilt);
    reader.readInteger("comp", params.comp);
    reader.readBool("autoGain", params.autoGain);
    reader.readFloat("manualDB", params.manualDB);
    reader.readInteger("reverbChar", params.reverbChar);
    reader.readFloat("reverbMix", params.reverbMix);
    reader.readBool("plosive", params.plosive);
    reader.readBool("denoise", params.denoise);
    if (reader.failed()) return failure<FXParams>(error, reader.error());
    return params;
}

QJsonObject toJson(const QMap<QString, FXParams>& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return object;
}

std::optional<QMap<QString, FXParams>> fxParamsMapFromJson(const QJsonValue& value,
                                                           QString* error) {
    using Map = QMap<QString, FXParams>;
    if (!value.isObject())
        return failure<Map>(error, QStringLiteral("effect settings map: expected an object"));
    const QJsonObject object = value.toObject();
    Map map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        QString entryError;
        auto params = fxParamsFromJson(it.value(), &entryError);
        // The entry's name goes in front, as in: mic: "tilt": expected a number. Entries already
        // read are discarded with the local map.
        if (!params) return failure<Map>(error, it.key() + QStringLiteral(": ") + entryError);
        map.insert(it.key(), *params);
    }
    return map;
}

} // namespace velmora
