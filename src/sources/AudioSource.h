#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmora {

// Names one source of the mix: the sound of a running application, a whole
// input device, or a range of an input device's channels. A plain value;
// equality compares the case and every field, so two sources can share a key
// (id()) and still differ, for example by name.
class AudioSource {
public:
    // The order is the case index that hashing feeds first.
    enum class Kind { App = 0, Device = 1, DeviceChannels = 2 };

    // bundleID is "pid." + pid for an application without one.
    static AudioSource app(std::int32_t pid, const QString& name, const QString& bundleID);
    static AudioSource device(std::uint32_t id, const QString& name);
    // first counts from 1; count is the number of channels in the range.
    static AudioSource deviceChannels(std::uint32_t id, std::int64_t first, std::int64_t count,
                                      const QString& name);

    // app(0, "", ""): only so that containers and QVariant can hold sources.
    AudioSource() = default;

    Kind kind() const { return kind_; }
    // The display name, in every case.
    const QString& name() const { return name_; }
    // App fields; 0 and empty for devices.
    std::int32_t pid() const { return pid_; }
    const QString& bundleID() const { return bundleID_; }
    // Device fields (the device's audio object id); 0 for applications, and
    // first and count are 0 for a whole device.
    std::uint32_t deviceID() const { return deviceID_; }
    std::int64_t first() const { return first_; }
    std::int64_t count() const { return count_; }

    // The source key of every per-source map and stored entry: "app-" + bundle
    // identifier + "-" + pid, "dev-" + device id, or "dev-" + device id + "-c" +
    // first + "x" + count.
    QString id() const;

    friend bool operator==(const AudioSource&, const AudioSource&) = default;

private:
    Kind kind_ = Kind::App;
    std::int32_t pid_ = 0;
    std::uint32_t deviceID_ = 0;
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    QString name_;
    QString bundleID_;
};

// Feeds the case index, then the case's fields in declaration order.
std::size_t qHash(const AudioSource& source, std::size_t seed = 0) noexcept;

} // namespace velmora

template <> struct std::hash<velmora::AudioSource> {
    std::size_t operator()(const velmora::AudioSource& source) const noexcept {
        return velmora::qHash(source);
    }
};

Q_DECLARE_METATYPE(velmora::AudioSource)
