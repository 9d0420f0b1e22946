#include "engine/MonitoringDevice.h"

#include "sources/SourceManager.h"

#include <QRegularExpression>
#include <QStringList>
#include <limits>

namespace velmora {
namespace {

// The selection's UID and channel text: split once at a "#", dropping empty
// parts (so "#5" names the UID "5", and "uid#" has no channel part).
QStringList selectionParts(const QString& selection) {
    qsizetype start = 0;
    while (start < selection.size() && selection[start] == u'#')
        ++start;
    if (start == selection.size()) return {};
    const qsizetype hash = selection.indexOf(u'#', start);
    if (hash < 0) return {selection.mid(start)};
    QStringList parts{selection.mid(start, hash - start)};
    if (hash + 1 < selection.size()) parts.append(selection.mid(hash + 1));
    return parts;
}

// Read wide, so that a hand-written channel whose pair would pass the int
// range (firstChannel + 1) falls back like text that is not a number.
int channelFromText(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch()) return 1;
    bool ok = false;
    const qlonglong channel = text.toLongLong(&ok);
    if (!ok || channel < std::numeric_limits<int>::min() ||
        channel >= std::numeric_limits<int>::max())
        return 1;
    return int(channel);
}

} // namespace

bool monitorFollowsDefault(AudioHardware& hardware, const std::optional<QString>& selection) {
    if (!selection) return true;
    const QStringList parts = selectionParts(*selection);
    return parts.isEmpty() || !SourceManager::findDeviceByUID(hardware, parts[0]);
}

std::optional<MonitoringDevice> resolveMonitoringDevice(AudioHardware& hardware,
                                                        const std::optional<QString>& selection) {
    std::optional<MonitoringDevice> chosen;
    if (selection) {
        const QStringList parts = selectionParts(*selection);
        if (!parts.isEmpty())
            if (const std::optional<AudioObjectID> device =
                    SourceManager::findDeviceByUID(hardware, parts[0]))
                chosen =
                    MonitoringDevice{*device, parts.size() > 1 ? channelFromText(parts[1]) : 1};
    }
    if (!chosen) {
        const Result<AudioObjectID> fallback = hardware.defaultOutputDevice();
        if (!fallback.ok() || fallback.value == kAudioObjectUnknown) return std::nullopt;
        chosen = MonitoringDevice{fallback.value, 1};
    }
    const std::optional<QString> name = SourceManager::deviceName(hardware, chosen->device);
    if (!name) return std::nullopt;
    // Never monitor on the virtual microphone or a loopback device: that
    // would feed the mix back into itself.
    if (name->contains(QStringLiteral("velmora"), Qt::CaseInsensitive) ||
        name->contains(QStringLiteral("blackhole"), Qt::CaseInsensitive))
        return std::nullopt;
    return chosen;
}

} // namespace velmora
