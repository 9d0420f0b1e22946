#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// A peak compressor with makeup gain, one envelope for both channels. Each
// decibel of envelope over the threshold is reduced to 1/ratio dB; the makeup
// gain applies whenever the compressor is on, also below the threshold.
class Compressor {
public:
    // Time constants for the rate; the envelope is kept.
    void prepare(double sampleRate);
    // A row of the compression table; 0 or less switches the compressor off.
    void setStrength(std::int64_t comp);
    bool isOn() const { return slope_ > 0.0f; }
    void reset() { envelope_ = 0.0f; }
    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);

private:
    // process() compiled for each vector unit: the same operations, so the
    // same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);

    float envelope_ = 0.0f;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float threshold_ = 0.0f; // linear; unused while off
    float slope_ = 0.0f;     // 1 − 1/ratio; 0 while off
    float makeup_ = 1.0f;    // linear
};

} // namespace velmora
