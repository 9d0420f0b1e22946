#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Interleaved samples of a recording or a capture.
struct Signal {
    double rate = 48000;
    int channels = 2;
    std::vector<float> samples;

    std::size_t frames() const { return samples.size() / std::size_t(channels); }
    // One channel over [from, from + length) seconds, clipped to what exists.
    std::vector<float> channel(int c, double from, double length) const;
    // The last `length` seconds of one channel.
    std::vector<float> tail(int c, double length) const;
};

double rms(const std::vector<float>& samples);
// The RMS of a steady tone, robust to a few dropouts.
double level(const std::vector<float>& samples);
// The amplitude of the `hz` component (median over 50 ms windows, so that
// tones at multiples of 20 Hz do not leak into each other).
double toneAmplitude(const std::vector<float>& samples, double hz, double rate = 48000);

// A tone that a recording holds.
struct Sine {
    double hz, amplitude;
};

// A measure of the tones in a recording, or why there is none: too little
// of it ran without a break, as when a loaded machine misses cycles (another
// recording may do), or it holds tones that the expected ones do not
// explain, as a wrong routing or rate would leave (another will not).
template <class T> struct ToneMeasure {
    std::optional<T> value;
    std::vector<Sine> unexplained; // strongest first
    std::string failure;           // what the recording held instead

    explicit operator bool() const { return value.has_value(); }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
    // Whether recording again may give a value.
    bool broken() const { return !value && unexplained.empty(); }
};

// The amplitudes of the tones `hz` (every tone it holds) in a recording of
// their sum, where it runs without a break. A client that misses a cycle
// silences or shifts a tone for a block: the recording breaks where the
// tones' own recurrence does not predict a sample. Every unbroken stretch
// gives each tone one amplitude, fitted by least squares, and each tone's
// result is the median over the stretches weighted by their length. Silent
// stretches (cycles the output missed) count only when nothing sounds at
// all. Broken when less than half of the recording lies in stretches that
// count. A tone beside `hz` breaks the recording at every sample, or leaves
// a residual when it lies close to one of them: then the strongest other
// peaks of its spectrum (up to three, from amplitude 0.01) join the fit,
// one at a time, and when with them the recording runs unbroken and they
// leave less than 1e-3 RMS of it, they are what it holds instead of the
// amplitudes.
ToneMeasure<std::vector<double>> steadyToneAmplitudes(const std::vector<float>& samples,
                                                      const std::vector<double>& hz,
                                                      double rate = 48000);
// Frequency of a tone from its rising zero crossings.
double frequency(const std::vector<float>& samples, double rate);

// A 32-bit float WAV file of the signal's rate and channels.
bool writeWav(const QString& path, const Signal& signal);
// A 32-bit float stereo WAV file with a sine on the chosen channels.
bool writeTone(const QString& path, double hz, float amplitude, double seconds, bool left = true,
               bool right = true);
// Reads a 16-bit or 32-bit float WAV file; empty when unreadable. A file whose
// writer was stopped before it finished its header is read to its end.
Signal readWav(const QString& path);

} // namespace velmora::testing
