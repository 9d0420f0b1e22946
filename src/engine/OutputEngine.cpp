/*
 * Builds one playing output graph in a fixed order: bind the device, ask for short blocks, route
 * the channels, read the rate, attach the renderer, start. The device comes first because the
 * node's format, and so the limiter's release, depends on it. A failing step throws, which drops
 * the half-built graph; only the block size request may fail unnoticed.
 */
#include "engine/OutputEngine.h"

#include "capture/VelmoraError.h"
#include "rt/Limiter.h"
#include "rt/OutputRenderer.h"
#include "sources/SourceManager.h"

#include <cmath>

namespace velmora {

std::unique_ptr<AudioGraph> makeOutputEngine(AudioHardware& hardware, AudioObjectID deviceID,
                                             int firstChannel, std::shared_ptr<RingSetBox> ringSet,
                                             std::shared_ptr<Limiter> limiter,
                                             std::shared_ptr<ParamBox> volume) {
    std::unique_ptr<AudioGraph> graph = hardware.makeGraph();
    AudioUnit* unit = graph->outputUnit();
    if (!unit) throw VelmoraError::engine(QStringLiteral("Unité audio indisponible"));

    const OSStatus bound = unit->setCurrentDevice(deviceID);
    if (bound != kStatusOK)
        throw VelmoraError::engine("Impossible d'assigner la sortie (err " +
                                   QString::number(bound) + ")");

    hardware.setBufferFrameSize(deviceID, kQuantumFrames);

    if (firstChannel > 1) {
        // The map below needs the pair's right channel to exist: first channel 3 requires at least
        // 4, and a 2-channel device is refused before anything is indexed.
        const std::int64_t channels =
            SourceManager::channelCount(hardware, deviceID, Scope::output);
        const QString pair =
            QString::number(firstChannel) + "-" + QString::number(firstChannel + 1);
        if (channels < std::int64_t(firstChannel) + 1)
            throw VelmoraError::engine("Sorties " + pair + " indisponibles (" +
                                       QString::number(channels) + " canaux)");
        // One entry per device channel, with -1 for unfed: first channel 3 of 4 gives {-1, -1, 0,
        // 1}.
        std::vector<std::int32_t> map(std::size_t(channels), -1);
        map[std::size_t(firstChannel - 1)] = 0;
        map[std::size_t(firstChannel)] = 1;
        const OSStatus routed = unit->setChannelMap(map);
        if (routed != kStatusOK)
            throw VelmoraError::engine("Routage vers les sorties " + pair + " refusé (err " +
                                       QString::number(routed) + ")");
    }

    const double rate = graph->outputFormat().sampleRate;
    // Multiplied in once per frame, this falls to 1/e in 80 ms: at 48000 Hz it is exp(-1/3840),
    // about 0.99974. It must precede the move of `limiter` below.
    limiter->releaseCoeff = float(std::exp(-1.0 / (rate * 0.08)));
    const std::optional<StreamFormat> format = StreamFormat::standard(rate, 2);
    if (!format)
        throw VelmoraError::engine("Format de sortie indisponible (" + QString::number(rate) +
                                   " Hz)");

    auto renderer =
        std::make_shared<OutputRenderer>(std::move(ringSet), std::move(limiter), std::move(volume));
    // The callback's copy of the pointer keeps the renderer alive as long as the graph holds the
    // callback.
    graph->attachSourceNode(*format, [renderer](std::uint32_t frames, AudioBufferList& output) {
        return renderer->render(frames, output);
    });
    if (std::optional<QString> error = graph->start()) throw PlatformError(*error);
    return graph;
}

} // namespace velmora
