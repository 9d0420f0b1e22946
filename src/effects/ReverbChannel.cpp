#include "effects/ReverbChannel.h"

#include <algorithm>

namespace velmora {

namespace {

// Line lengths in samples at 44100 Hz, before the stereo offset.
constexpr std::array<int, 4> combTuning{1116, 1188, 1277, 1356};
constexpr std::array<int, 2> allPassTuning{556, 441};

std::size_t lineLength(double sampleRate, int tuning, int offset) {
    double scale = sampleRate / 44100.0;
    double length = scale * (tuning + offset);
    return length >= 8.0 ? static_cast<std::size_t>(length) : 8;
}

} // namespace

void ReverbChannel::reserve(double maxSampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs.size(); ++i)
        combBufs[i].reserve(lineLength(maxSampleRate, combTuning[i], offset));
    for (std::size_t i = 0; i < apBufs.size(); ++i)
        apBufs[i].reserve(lineLength(maxSampleRate, allPassTuning[i], offset));
}

void ReverbChannel::configure(double sampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs.size(); ++i)
        combBufs[i].assign(lineLength(sampleRate, combTuning[i], offset), 0.0f);
    for (std::size_t i = 0; i < apBufs.size(); ++i)
        apBufs[i].assign(lineLength(sampleRate, allPassTuning[i], offset), 0.0f);
    combIdx.fill(0);
    combStore.fill(0.0f);
    apIdx.fill(0);
}

void ReverbChannel::clear() {
    for (auto& line : combBufs)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& line : apBufs)
        std::fill(line.begin(), line.end(), 0.0f);
    combStore.fill(0.0f);
}

} // namespace velmora
