#pragma once

#include "Signal.h"

#include <cstddef>
#include <vector>

namespace velmora::bench {

// The test signal's impulses and the microphone's copies of them. Each
// application plays impulses well apart, every one followed a few frames later
// by its mark, a second impulse as high; the distance between the two tells
// the sources apart on the microphone, however close their impulses come.
//
// An impulse is a sample at least this far above both of its neighbours; the
// speech under it stays far below that.
constexpr float kImpulseHeight = 0.25f;
// How far after its impulse a mark may lie (a source's own distance, or more
// where the application missed a cycle between the two).
constexpr std::size_t kMaxMark = 256;
// Where an impulse's copy is looked for on the microphone: far more than any
// route's delay, yet short of the first echo the hall reverb makes of it
// (some 1400 frames behind the copy, a fifth as high), which would pass for
// a copy lost in a dropout.
constexpr std::size_t kSearchWindow = 1024;

// How far a sample stands above both of its neighbours (0 when it does not):
// an impulse, not the edge of a dropout or of a cycle the recorder missed.
float rise(const float* x);

// Per source channel of a recording (every channel but the last, which is the
// microphone's), the delay in frames of each of its impulses found on the
// microphone. An impulse counts when its copy shows there with its mark at
// the same distance as in the application's channel, both at least a tenth
// as high as there, twice as like them as anything else in its window: one
// lost in a dropout or cut by a missed cycle counts as nothing, not as a
// delay.
std::vector<std::vector<long>> impulseDelays(const testing::Signal& recording);

} // namespace velmora::bench
