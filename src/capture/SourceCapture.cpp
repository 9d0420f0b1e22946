/*
 * Turns the bound source into one running producer: a process tap for an application, an input
 * graph for a device. Both paths end in a SourceBlockProcessor on the same two rings and raise the
 * same meter, so consumers need not know which one runs. A producer is stored in its member only
 * after it has started, so when start() throws, both members are empty. The callbacks share
 * ownership of what they use and hold no pointer to the SourceCapture.
 */
#include "capture/SourceCapture.h"

#include "capture/VelmoraError.h"
#include "effects/EffectsChain.h"
#include "rt/LevelMeter.h"
#include "rt/RingBuffer.h"
#include "rt/SourceBlockProcessor.h"

#include <algorithm>
#include <vector>

namespace velmora {
namespace {

// What the input callback works with, scratch block included. Owned by the
// receiver block, which the graph drops on the main thread.
struct InputIO {
    std::uint32_t left;  // buffer index of the left channel
    std::uint32_t right; // equal to left for a mono source
    std::vector<float> scratch;
    SourceBlockProcessor processor;
    std::shared_ptr<LevelMeter> meter;

    void process(std::uint32_t frames, const AudioBufferList& input) {
        const std::uint32_t b = input.count;
        if (b < 1) return;
        // Indices are clamped to the buffers delivered: with one buffer, left 0 and right 1 both
        // read buffer 0.
        const AudioBuffer& l = input.buffers[std::min(left, b - 1)];
        const AudioBuffer& r = input.buffers[std::min(right, b - 1)];
        if (!l.data || !r.data) return;
        // Never read past what the buffers hold.
        const std::int64_t held = std::min(l.dataByteSize, r.dataByteSize) / sizeof(float);
        // The smallest of three limits wins: 1024 frames announced with 2048 bytes held gives 512.
        // The fixed maximum also keeps 2 * n within scratch, which is sized for it.
        const std::int64_t n =
            std::min({std::int64_t(frames), SourceCapture::kMaxInputFrames, held});
        if (n == 0) return;

        float* block = scratch.data();
        // Interleaves the two channels: left {a, b} and right {c, d} become a, c, b, d. The
        // processor is then given 2 * n, a count of samples.
        for (std::int64_t i = 0; i < n; ++i) {
            block[2 * i] = l.data[i];
            block[2 * i + 1] = r.data[i];
        }
        meter->raise(processor.process(block, 2 * n));
    }
};

} // namespace

// bound_ copies the member source_, since the parameter has been moved from by then. This relies
// on source_ being declared before bound_.
SourceCapture::SourceCapture(AudioHardware& hardware, AudioSource source,
                             std::shared_ptr<RingBuffer> streamRing,
                             std::shared_ptr<RingBuffer> monitorRing,
                             std::shared_ptr<ParamBox> gainBox,
                             std::shared_ptr<EffectsChain> fxChain,
                             std::shared_ptr<LevelMeter> meter, bool muteDirect)
    : hardware_(hardware), source_(std::move(source)), bound_(source_),
      streamRing_(std::move(streamRing)),
      monitorRing_(std::move(monitorRing)), gainBox_(std::move(gainBox)),
      fxChain_(std::move(fxChain)), meter_(std::move(meter)), muteDirect_(muteDirect) {}

SourceCapture::~SourceCapture() {
    stop();
}

void SourceCapture::start() {
    // Also empties the rings, so the new capture does not play after leftovers of the old one.
    stop();
    switch (bound_.kind()) {
    case AudioSource::Kind::App: {
        auto tap = std::make_unique<ProcessTap>(
            hardware_, std::vector{streamRing_, monitorRing_}, gainBox_, fxChain_, muteDirect_,
            [meter = meter_](float peak) { meter->raise(peak); });
        // On failure the tap is dropped and tears itself down.
        tap->start(bound_.pid(), bound_.bundleID());
        tap_ = std::move(tap);
        break;
    }
    case AudioSource::Kind::Device:
        // A whole device means its first two channels; a mono device plays its only channel on
        // both sides.
        startPhysicalInput(bound_.deviceID(), 1, 2);
        break;
    case AudioSource::Kind::DeviceChannels:
        startPhysicalInput(bound_.deviceID(), bound_.first(), bound_.count());
        break;
    }
}

void SourceCapture::followDefaultOutput() {
    if (tap_) tap_->followDefaultOutput();
}

void SourceCapture::stop() {
    if (tap_) {
        tap_->stop();
        tap_.reset();
    }
    if (inputEngine_) {
        inputEngine_->stop();
        inputEngine_.reset();
    }
    // Only now that no producer runs.
    streamRing_->clear();
    monitorRing_->clear();
}

void SourceCapture::startPhysicalInput(AudioObjectID deviceID, std::int64_t first,
                                       std::int64_t count) {
    // The graph stays local until it runs, so a throw below destroys it and leaves inputEngine_
    // untouched.
    std::unique_ptr<AudioGraph> graph = hardware_.makeGraph();
    AudioUnit* unit = graph->inputUnit();
    if (!unit) throw VelmoraError::engine(QStringLiteral("Unité audio indisponible"));

    // The device is assigned before the format is read, so that the channel count and rate are
    // those of this device.
    const OSStatus bound = unit->setCurrentDevice(deviceID);
    if (bound != kStatusOK)
        throw VelmoraError::engine("Impossible d'assigner l'entrée (err " + QString::number(bound) +
                                   ")");

    const StreamFormat format = graph->inputFormat();
    const std::int64_t channels = format.channels;
    if (first < 1 || channels < first)
        throw VelmoraError::engine("Canal " + QString::number(first) + " indisponible (" +
                                   QString::number(channels) + " canaux)");

    // Channels count from 1, buffer indices from 0. With 4 channels, first 3 and count 2 give left
    // 2 and right 3; first 4 leaves k at 1, so both are 3. A count above 2 still uses two
    // channels.
    const auto left = std::uint32_t(first - 1);
    const std::int64_t k = std::min(channels - first + 1, count);
    const std::uint32_t right = k < 2 ? left : std::uint32_t(first);

    hardware_.setBufferFrameSize(deviceID, kQuantumFrames);
    if (format.sampleRate > 0.0) fxChain_->setSampleRate(format.sampleRate);

    // The scratch block is allocated here so that the callback does not allocate it on the audio
    // thread. No scale box is passed, since K only concerns taps.
    auto io = std::make_shared<InputIO>(
        InputIO{left, right, std::vector<float>(2 * kMaxInputFrames, 0.0f),
                SourceBlockProcessor(gainBox_, fxChain_, {streamRing_, monitorRing_}), meter_});
    graph->attachSinkNode(format, [io](std::uint32_t frames, const AudioBufferList& input) {
        io->process(frames, input);
    });
    // start() returns a text only on failure, and that text goes on unchanged.
    if (std::optional<QString> error = graph->start()) throw PlatformError(*error);
    inputEngine_ = std::move(graph);
}

} // namespace velmora
