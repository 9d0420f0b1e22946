#pragma once

#include <cstddef>

namespace velmora {

// The level measurement and the gain after it: automatic, aiming the output at
// an RMS of about −18 dBFS, or a manual gain that the signal glides to.
class GainStage {
public:
    // Time constants for the rate; the level and the gain are kept.
    void prepare(double sampleRate);
    void setAutomatic(bool automatic) { automatic_ = automatic; }
    void setManualDB(float dB);
    void reset();
    // Interleaved stereo frames, in place.
    void process(float* buffer, std::size_t frames);

private:
    // process() compiled for each vector unit: the same operations, so the
    // same bits, in shorter instruction forms where the unit has them.
    [[gnu::always_inline]] inline void processBlock(float* buffer, std::size_t frames);
    void processBaseline(float* buffer, std::size_t frames);
    [[gnu::target("avx2")]] void processAvx2(float* buffer, std::size_t frames);

    bool automatic_ = true;
    float manualTarget_ = 1.0f; // linear
    float meanSquare_ = 0.0f;   // of both channels, over kLevelSeconds
    float gain_ = 1.0f;         // the gain applied now
    float levelCoef_ = 0.0f;
    float slew_ = 0.0f; // of the automatic gain
};

} // namespace velmora
