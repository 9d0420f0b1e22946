/*
 * Builds a capture in four dependent steps: a process tap, an aggregate device that lists the tap
 * by UUID, an I/O procedure on that device, then the device start. Each id is stored as soon as it
 * exists, so stop() can undo a partial start from whichever ids are set. The callback works on a
 * TapIO of its own and does not refer back to the ProcessTap. A change of default output reaches
 * it through the scale box, which both sides share.
 */
#include "capture/ProcessTap.h"

#include "capture/VelmoraError.h"
#include "effects/EffectsChain.h"
#include "rt/ParamBox.h"
#include "rt/SourceBlockProcessor.h"
#include "sources/SourceManager.h"

#include <QUuid>
#include <algorithm>

namespace velmora {
namespace {

// What the I/O callback works with: a processor whose scale K compensates the
// mix-down of a multichannel default output. Built on the main thread and
// owned by the I/O block, which the hardware drops on the main thread: nothing
// is freed on the audio thread.
struct TapIO {
    SourceBlockProcessor processor;
    ProcessTap::LevelCallback onLevel;

    // Each buffer is its own block with its own peak, and one without data does not stop the rest.
    // The count is in samples, not frames: 4096 bytes make 1024 floats.
    void process(AudioBufferList& input) const {
        for (AudioBuffer& buffer : input) {
            if (!buffer.data) continue;
            const std::int64_t n = buffer.dataByteSize / sizeof(float);
            onLevel(processor.process(buffer.data, n));
        }
    }
};

QString status(OSStatus s) {
    return QString::number(s);
}

} // namespace

ProcessTap::ProcessTap(AudioHardware& hardware, std::vector<std::shared_ptr<RingBuffer>> rings,
                       std::shared_ptr<ParamBox> gain, std::shared_ptr<EffectsChain> fx,
                       bool muteDirect, LevelCallback onLevel)
    : hardware_(hardware), scale_(std::make_shared<ParamBox>(1.0f)), rings_(std::move(rings)),
      gain_(std::move(gain)), fx_(std::move(fx)), muteDirect_(muteDirect),
      onLevel_(std::move(onLevel)) {}

ProcessTap::~ProcessTap() {
    stop();
}

void ProcessTap::start(std::int32_t pid, const QString& bundleID) {
    // The members hold one capture at a time; building over a live one would lose the ids needed
    // to destroy it.
    stop();

    const Result<AudioObjectID> process = hardware_.translatePIDToProcessObject(pid);
    const bool ownAudio = process.ok() && process.value != kAudioObjectUnknown;
    // A pid without an audio object is still accepted when some process's audio names the bundle.
    // With neither, there is nothing to tap.
    if (!ownAudio && SourceManager::processesNaming(hardware_, bundleID).empty())
        throw VelmoraError::tap(QStringLiteral("Cette app n'a pas encore de son — lance une "
                                               "lecture dedans, puis re-sélectionne-la."));

    TapDescription description;
    if (ownAudio) description.processes = {process.value};
    if (SourceManager::namesApplication(bundleID)) description.bundleIDs = {bundleID};
    // The aggregate finds the tap by this string, so the same value must go into tapUIDs below.
    description.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    description.isPrivate = true;
    description.muteBehavior =
        muteDirect_ ? TapMuteBehavior::mutedWhenTapped : TapMuteBehavior::unmuted;

    // Set before the callback exists, so the first block already uses the right scale.
    followDefaultOutput();

    const Result<AudioObjectID> tap = hardware_.createProcessTap(description);
    if (!tap.ok())
        throw VelmoraError::tap("Création du tap refusée (err " + status(tap.status) +
                                ") — vérifier la permission d'enregistrement audio système");
    tapID_ = tap.value;

    AggregateDescription aggregate;
    aggregate.name = QStringLiteral("Velmora Tap");
    aggregate.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    aggregate.isPrivate = true;
    aggregate.tapAutoStart = true;
    aggregate.tapUIDs = {description.uuid};
    const Result<AudioObjectID> device = hardware_.createAggregateDevice(aggregate);
    if (!device.ok())
        throw VelmoraError::tap("Création du device agrégé refusée (err " + status(device.status) +
                                ")");
    aggregateID_ = device.value;

    const Result<double> rate = hardware_.nominalSampleRate(aggregateID_);
    // When the rate cannot be read, the effects keep the one they had. This comes before the
    // device starts, so no block is processed at a stale rate once a new one is known.
    if (rate.ok() && rate.value > 0.0) fx_->setSampleRate(rate.value);

    auto io = std::make_shared<const TapIO>(
        TapIO{SourceBlockProcessor(gain_, fx_, rings_, scale_), onLevel_});
    // The lambda holds a shared pointer, so copies of it use one TapIO, which lives as long as the
    // last copy.
    const Result<IOProcID> proc = hardware_.createIOProcID(
        aggregateID_, [io](AudioBufferList& input) { io->process(input); });
    if (!proc.ok()) throw VelmoraError::tap("IOProc refusé (err " + status(proc.status) + ")");
    ioProcID_ = proc.value;

    const OSStatus started = hardware_.startDevice(aggregateID_, *ioProcID_);
    if (started != kStatusOK)
        throw VelmoraError::tap("Démarrage du device agrégé refusé (err " + status(started) + ")");
}

void ProcessTap::stop() {
    // Users go before what they use: the callback before its device, the device before the tap it
    // lists. Clearing each id makes a second call do nothing.
    if (ioProcID_ && aggregateID_ != kAudioObjectUnknown) {
        hardware_.stopDevice(aggregateID_, *ioProcID_);
        hardware_.destroyIOProcID(aggregateID_, *ioProcID_);
        ioProcID_.reset();
    }
    if (aggregateID_ != kAudioObjectUnknown) {
        hardware_.destroyAggregateDevice(aggregateID_);
        aggregateID_ = kAudioObjectUnknown;
    }
    if (tapID_ != kAudioObjectUnknown) {
        hardware_.destroyProcessTap(tapID_);
        tapID_ = kAudioObjectUnknown;
    }
}

void ProcessTap::followDefaultOutput() {
    // K is half the channel count: stereo gives 1, six channels give 3.
    scale_->set(std::max(float(defaultOutputChannelCount(hardware_)) / 2.0f, 1.0f));
}

float ProcessTap::scale() const {
    return scale_->get();
}

int ProcessTap::defaultOutputChannelCount(AudioHardware& hardware) {
    const Result<AudioObjectID> device = hardware.defaultOutputDevice();
    // An unknown device or an unreadable configuration counts as stereo, which makes K 1.
    if (!device.ok() || device.value == kAudioObjectUnknown) return 2;
    const Result<std::vector<std::uint32_t>> config =
        hardware.streamConfiguration(device.value, Scope::output);
    if (!config.ok()) return 2;
    std::int64_t sum = 0;
    // The configuration lists channels per stream: {2, 2, 4} adds up to 8, and a lone mono stream
    // is raised to 2.
    for (std::uint32_t channels : config.value)
        sum += channels;
    return int(std::max<std::int64_t>(sum, 2));
}

} // namespace velmora
