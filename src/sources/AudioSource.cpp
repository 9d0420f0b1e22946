/*
 * Builds the three kinds of source value and derives their string key and hash. Each factory
 * starts from a default value and sets just the fields of its own kind, so the others stay zero or
 * empty and cannot upset the defaulted equality. Names and bundle identifiers are composed on the
 * way in, so id(), comparison and hashing use them as stored.
 */
#include "sources/AudioSource.h"

namespace velmora {

namespace {

// Texts that differ only in their Unicode composition (a precomposed é or e
// plus a combining accent) are the same name; keeping one composed form makes
// plain comparison, hashing and keys agree with that.
QString composed(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

AudioSource AudioSource::app(std::int32_t pid, const QString& name, const QString& bundleID) {
    AudioSource source;
    source.kind_ = Kind::App;
    source.pid_ = pid;
    source.name_ = composed(name);
    source.bundleID_ = composed(bundleID);
    return source;
}

AudioSource AudioSource::device(std::uint32_t id, const QString& name) {
    AudioSource source;
    source.kind_ = Kind::Device;
    source.deviceID_ = id;
    source.name_ = composed(name);
    return source;
}

AudioSource AudioSource::deviceChannels(std::uint32_t id, std::int64_t first, std::int64_t count,
                                        const QString& name) {
    AudioSource source;
    source.kind_ = Kind::DeviceChannels;
    source.deviceID_ = id;
    source.first_ = first;
    source.count_ = count;
    source.name_ = composed(name);
    return source;
}

// The name takes no part, so a renamed device keeps its key. Device 73 gives "dev-73", its
// channels 3 and 4 (first 3, count 2) give "dev-73-c3x2", and an application without a bundle
// identifier at pid 412 gives "app-pid.412-412".
QString AudioSource::id() const {
    switch (kind_) {
    case Kind::App:
        return QStringLiteral("app-") + bundleID_ + u'-' + QString::number(pid_);
    case Kind::Device:
        return QStringLiteral("dev-") + QString::number(deviceID_);
    case Kind::DeviceChannels:
        return QStringLiteral("dev-") + QString::number(deviceID_) + QStringLiteral("-c") +
               QString::number(first_) + u'x' + QString::number(count_);
    }
    return {};
}

// Leaves out the fields a kind does not use. They hold their defaults in every source of that
// kind, so equal sources still hash equally.
std::size_t qHash(const AudioSource& source, std::size_t seed) noexcept {
    const int index = static_cast<int>(source.kind());
    switch (source.kind()) {
    case AudioSource::Kind::App:
        return qHashMulti(seed, index, source.pid(), source.name(), source.bundleID());
    case AudioSource::Kind::Device:
        return qHashMulti(seed, index, source.deviceID(), source.name());
    case AudioSource::Kind::DeviceChannels:
        return qHashMulti(seed, index, source.deviceID(), source.first(), source.count(),
                          source.name());
    }
    return seed;
}

} // namespace velmora
