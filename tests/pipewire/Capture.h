/*
 * Gives audio tests a recorder and a sine generator to run inside device callbacks. The recorder's
 * storage is sized up front; callbacks append to it and advance an atomic count, from which
 * another thread copies the finished part.
 */
#pragma once

#include "AllocationGuard.h"
#include "Signal.h"
#include "platform/AudioTypes.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmora::testing {

// Keeps what an audio callback receives, without allocating on its thread.
class CaptureBuffer {
public:
    // Two floats per frame at 48 kHz: the default 6 s reserves 576000 samples, and whatever
    // arrives after that is dropped.
    explicit CaptureBuffer(double seconds = 6.0) : samples_(std::size_t(seconds * 48000) * 2) {}

    // Interleaved stereo, as a tap delivers it.
    void writeInterleaved(const AudioBufferList& list) {
        calls_.fetch_add(1);
        for (const AudioBuffer& b : list) {
            if (!b.data) continue;
            append(b.data, b.dataByteSize / sizeof(float));
        }
    }
    // One buffer per channel, as an input device delivers it: channels 0 and 1.
    void writePlanar(std::uint32_t frames, const AudioBufferList& list) {
        watchThisThread();
        calls_.fetch_add(1);
        if (list.count == 0) return;
        const AudioBuffer& l = list.buffers[0];
        // A mono device has its single channel copied to both sides.
        const AudioBuffer& r = list.buffers[list.count > 1 ? 1 : 0];
        if (!l.data || !r.data) return;
        std::size_t w = written_.load();
        // The bound admits whole left/right pairs only, so a full buffer never ends on half a
        // frame.
        for (std::uint32_t i = 0; i < frames && w + 2 <= samples_.size(); ++i, w += 2) {
            samples_[w] = l.data[i];
            samples_[w + 1] = r.data[i];
        }
        // Stored after the samples are in place, so signal() never copies unwritten ones. Load and
        // store are separate steps, which allows one writing thread at a time.
        written_.store(w);
    }
    int calls() const { return calls_.load(); }
    Signal signal() const {
        Signal s;
        s.samples.assign(samples_.begin(), samples_.begin() + std::ptrdiff_t(written_.load()));
        return s;
    }

private:
    void append(const float* data, std::size_t n) {
        const std::size_t w = written_.load();
        n = std::min(n, samples_.size() - w);
        std::copy(data, data + n, samples_.begin() + std::ptrdiff_t(w));
        written_.store(w + n);
    }

    std::vector<float> samples_;
    std::atomic<std::size_t> written_{0};
    std::atomic<int> calls_{0};
};

// A sine for render callbacks; its phase lives on the audio thread.
struct ToneSource {
    double hz = 440.0;
    float amplitude = 0.4f;
    double rate = 48000.0;
    double phase = 0.0;
    bool left = true, right = true;
    std::atomic<int> calls{0};

    OSStatus render(std::uint32_t frames, AudioBufferList& output) {
        watchThisThread();
        calls.fetch_add(1);
        const double step = 2.0 * std::numbers::pi * hz / rate;
        for (std::uint32_t b = 0; b < output.count; ++b) {
            float* out = output.buffers[b].data;
            if (!out) continue;
            // Buffer 0 is the left channel, and any later one follows the right flag.
            const bool on = b == 0 ? left : right;
            for (std::uint32_t i = 0; i < frames; ++i)
                out[i] = on ? amplitude * float(std::sin(phase + step * i)) : 0.0f;
        }
        // Carries the phase into the next block so the sine has no jump: 128 frames at 440 Hz
        // advance 7.37 rad, kept as 1.09.
        phase = std::fmod(phase + step * frames, 2.0 * std::numbers::pi);
        return kStatusOK;
    }
};

} // namespace velmora::testing
