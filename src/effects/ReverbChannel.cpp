/*
 * Runs a network of delay lines that adds reverberation, one sample of one channel at a time in
 * process() or a block of both channels at once in addPair(). Both read the comb lines, write
 * input plus damped feedback to the same places, and send the average of what was read through the
 * all-passes. They share lines, positions and damping states, and keep their arithmetic in the
 * same order to give equal bits. configure() has to come before any sound; reserve() only sets
 * capacity aside.
 */
#include "effects/ReverbChannel.h"

#include "effects/Finite.h"
#include "effects/FloatLanes.h"
#include "effects/VectorUnit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

// Line lengths in samples at kTuningRate, before the stereo offset.
constexpr double kTuningRate = 44100.0;
constexpr std::array<int, 4> kCombTuning{1116, 1188, 1277, 1356};
constexpr std::array<int, 2> kAllPassTuning{556, 441};
constexpr std::size_t kShortestLine = 8;

// The four comb outputs are averaged; the all-passes' coefficient is fixed.
constexpr float kCombAverage = 0.25f;
constexpr float kAllPassGain = 0.5f;

// Scales first and truncates last: at 48000 Hz tuning 1116 gives 1214.69…, so 1214 samples, and an
// offset of 23 makes it 1239. The lower limit also catches a rate of 0, so that no configured line
// is empty.
std::size_t lineLength(double sampleRate, int tuning, int offset) {
    double scale = sampleRate / kTuningRate;
    double length = scale * (tuning + offset);
    return length >= kShortestLine ? static_cast<std::size_t>(length) : kShortestLine;
}

} // namespace

// Shares lineLength() with configure(); the length grows with the rate, so capacity for the
// highest rate covers the lower ones. The offset has to be at least the one configure() gets
// later.
void ReverbChannel::reserve(double maxSampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs_.size(); ++i)
        combBufs_[i].reserve(lineLength(maxSampleRate, kCombTuning[i], offset));
    for (std::size_t i = 0; i < apBufs_.size(); ++i)
        apBufs_[i].reserve(lineLength(maxSampleRate, kAllPassTuning[i], offset));
}

void ReverbChannel::configure(double sampleRate, int offset) {
    for (std::size_t i = 0; i < combBufs_.size(); ++i)
        combBufs_[i].assign(lineLength(sampleRate, kCombTuning[i], offset), 0.0f);
    for (std::size_t i = 0; i < apBufs_.size(); ++i)
        apBufs_[i].assign(lineLength(sampleRate, kAllPassTuning[i], offset), 0.0f);
    // Positions have to go back with the lengths: position 1200 is valid in a line of 1214 samples
    // at 48000 Hz but lies outside the 1116 samples at 44100 Hz.
    combIdx_.fill(0);
    combStore_.fill(0.0f);
    apIdx_.fill(0);
}

// Positions can stay because a line full of zeros reads the same from anywhere.
void ReverbChannel::clear() {
    for (auto& line : combBufs_)
        std::fill(line.begin(), line.end(), 0.0f);
    for (auto& line : apBufs_)
        std::fill(line.begin(), line.end(), 0.0f);
    combStore_.fill(0.0f);
}

float ReverbChannel::process(float x, float feedback, float damp) {
    if (combBufs_[0].empty()) return 0.0f; // never configured
    FloatLanes y;
    for (std::size_t c = 0; c < 4; ++c)
        y[c] = combBufs_[c][combIdx_[c]];
    FloatLanes store{combStore_[0], combStore_[1], combStore_[2], combStore_[3]};
    // With damp 0.25, a line value of 1 and a state of 0, s is 0.75; feedback 0.8 and input 0.5
    // then put 0.5 + 0.6 = 1.1 into the line. The line is written unchecked: a value there that is
    // not finite becomes 0 here when it comes round again.
    const FloatLanes s = finiteOrZero(broadcast(1.0f - damp) * y + broadcast(damp) * store);
    // The input enters unscaled; the four outputs are averaged below.
    const FloatLanes w = broadcast(x) + broadcast(feedback) * s;
    for (std::size_t c = 0; c < 4; ++c) {
        combBufs_[c][combIdx_[c]] = w[c];
        combStore_[c] = s[c];
        if (++combIdx_[c] == combBufs_[c].size()) combIdx_[c] = 0;
    }
    // Sums what the lines held, not the filtered values. Adding to 0.0f first turns a −0 into +0,
    // and the order fixes the rounding; both forms of allPasses() repeat it exactly.
    float v = ((((0.0f + y[0]) + y[1]) + y[2]) + y[3]) * kCombAverage;
    for (std::size_t a = 0; a < 2; ++a) {
        const float b = apBufs_[a][apIdx_[a]];
        // With v = 1 and b = 0.5 the line takes 1.25 and the stage puts out −0.5, which feeds the
        // next stage.
        apBufs_[a][apIdx_[a]] = finiteOrZero(v + b * kAllPassGain);
        v = b - v;
        if (++apIdx_[a] == apBufs_[a].size()) apIdx_[a] = 0;
    }
    return v;
}

// Both networks over a block, with the operations of process() in the same
// order. The block is cut into spans in which no line wraps. In a span, four
// frames at a time: each line's four samples are one vector load, transposed
// so that the combs' recursion runs with the four combs of a side in the
// lanes, both sides side by side, one frame after another; the comb sums and
// the all-passes, which reach back a whole line, run with the four frames in
// the lanes.
struct ReverbChannel::PairKernel {
    // One channel's view of the current span. The pointers are unset until locate() and out of
    // date after advance(), so run() calls room(), locate() and advance() in that order for each
    // span.
    struct Side {
        ReverbChannel& channel;
        std::array<float*, 4> comb;
        std::array<float*, 2> allPass;

        explicit Side(ReverbChannel& c) : channel(c) {}
        // At least 1 for a configured channel, as a position stays below its line's length.
        std::size_t room() const { // frames until the first line wraps
            std::size_t n = SIZE_MAX;
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 4; ++k)
                n = std::min(n, channel.combBufs_[k].size() - channel.combIdx_[k]);
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 2; ++k)
                n = std::min(n, channel.apBufs_[k].size() - channel.apIdx_[k]);
            return n;
        }
        void locate() {
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 4; ++k)
                comb[k] = channel.combBufs_[k].data() + channel.combIdx_[k];
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 2; ++k)
                allPass[k] = channel.apBufs_[k].data() + channel.apIdx_[k];
        }
        // Testing for equality is enough because span never exceeds room(): position 1100 of 1116
        // leaves 16 frames, and a span of 16 lands exactly on 1116 and goes to 0.
        void advance(std::size_t span) {
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 4; ++k)
                if ((channel.combIdx_[k] += span) == channel.combBufs_[k].size())
                    channel.combIdx_[k] = 0;
#pragma GCC unroll 4
            for (std::size_t k = 0; k < 2; ++k)
                if ((channel.apIdx_[k] += span) == channel.apBufs_[k].size()) channel.apIdx_[k] = 0;
        }
        // The comb sum of four frames through both all-passes.
        [[gnu::always_inline]] FloatLanes allPasses(std::size_t j, const FloatLanes (&y)[4]) {
            FloatLanes v = ((((FloatLanes{} + y[0]) + y[1]) + y[2]) + y[3]) * kCombAverage;
#pragma GCC unroll 4
            for (float* line : allPass) {
                FloatLanes b;
                // Copied with memcpy because line + j need not be aligned for a vector.
                std::memcpy(&b, line + j, sizeof b);
                const FloatLanes out = finiteOrZero(v + b * kAllPassGain);
                std::memcpy(line + j, &out, sizeof out);
                v = b - v;
            }
            return v;
        }
        // One frame's comb sum through both all-passes.
        [[gnu::always_inline]] float allPasses(std::size_t j, FloatLanes y) {
            // Handles the frames left over at a span's end; its arithmetic has to change together
            // with the four-frame form and process().
            float v = ((((0.0f + y[0]) + y[1]) + y[2]) + y[3]) * kCombAverage;
#pragma GCC unroll 4
            for (float* line : allPass) {
                const float b = line[j];
                line[j] = finiteOrZero(v + b * kAllPassGain);
                v = b - v;
            }
            return v;
        }
    };

    // Swaps rows and columns: t0 gathers lanes 0 and 1 of the first two rows, t1 those of the last
    // two, and joining their low halves gives lane 0 of all four. A second call restores the
    // original, which run() uses to get back to per-comb order.
    [[gnu::always_inline]] static void transpose(FloatLanes (&m)[4]) {
        const FloatLanes t0 = __builtin_shufflevector(m[0], m[1], 0, 4, 1, 5);
        const FloatLanes t1 = __builtin_shufflevector(m[2], m[3], 0, 4, 1, 5);
        const FloatLanes t2 = __builtin_shufflevector(m[0], m[1], 2, 6, 3, 7);
        const FloatLanes t3 = __builtin_shufflevector(m[2], m[3], 2, 6, 3, 7);
        m[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        m[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        m[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        m[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }

    // Both sides' comb recursions, one frame: what the lines held becomes
    // what they take; the input enters unscaled. In two four-lane vectors,
    // or in one of eight where the unit has them.
    template <bool kEightLanes> struct Combs;

    // The damping states live in combs for the whole block and return to the channels only at the
    // end, while lines and positions are brought up to date span by span.
    template <bool kEightLanes>
    [[gnu::always_inline]] static void run(ReverbChannel& left, ReverbChannel& right, float* frames,
                                           std::size_t count, float feedback, float damp,
                                           float gain) {
        Side l(left), r(right);
        Combs<kEightLanes> combs(left.combStore_, right.combStore_, feedback, damp);

        for (std::size_t i = 0; i < count;) {
            // Ends at the nearest wrap on either side, so that plain pointers suffice within it.
            // With 58 frames before a wrap, 14 groups of four and two single frames follow; i
            // moves on inside both loops.
            const std::size_t span = std::min({count - i, l.room(), r.room()});
            l.locate();
            r.locate();
            std::size_t j = 0;
            for (; j + 4 <= span; j += 4, i += 4) {
                float* f = frames + 2 * i;
                FloatLanes in0, in1; // frames i, i+1 | i+2, i+3
                std::memcpy(&in0, f, sizeof in0);
                std::memcpy(&in1, f + 4, sizeof in1);
                // in0 holds L0 R0 L1 R1 and in1 holds L2 R2 L3 R3. The input is split off before
                // the wet signal is added to them, as the combs must take the dry signal alone.
                const FloatLanes xl = __builtin_shufflevector(in0, in1, 0, 2, 4, 6);
                const FloatLanes xr = __builtin_shufflevector(in0, in1, 1, 3, 5, 7);
                FloatLanes yl[4], yr[4]; // per comb, four frames of what the lines held
#pragma GCC unroll 4
                for (std::size_t k = 0; k < 4; ++k) {
                    std::memcpy(&yl[k], l.comb[k] + j, sizeof yl[k]);
                    std::memcpy(&yr[k], r.comb[k] + j, sizeof yr[k]);
                }
                // The wet outputs first: they depend only on what the lines
                // held, and the comb lines are free for the recursion after.
                const FloatLanes wl = l.allPasses(j, yl) * gain;
                const FloatLanes wr = r.allPasses(j, yr) * gain;
                in0 += __builtin_shufflevector(wl, wr, 0, 4, 1, 5);
                in1 += __builtin_shufflevector(wl, wr, 2, 6, 3, 7);
                std::memcpy(f, &in0, sizeof in0);
                std::memcpy(f + 4, &in1, sizeof in1);
                transpose(yl); // per frame, four combs
                transpose(yr);
#pragma GCC unroll 4
                for (std::size_t t = 0; t < 4; ++t)
                    combs.step(yl[t], yr[t], xl[t], xr[t]);
                transpose(yl); // per comb again
                transpose(yr);
#pragma GCC unroll 4
                for (std::size_t k = 0; k < 4; ++k) {
                    std::memcpy(l.comb[k] + j, &yl[k], sizeof yl[k]);
                    std::memcpy(r.comb[k] + j, &yr[k], sizeof yr[k]);
                }
            }
            for (; j < span; ++j, ++i) {
                float* f = frames + 2 * i;
                const FloatLanes yl{l.comb[0][j], l.comb[1][j], l.comb[2][j], l.comb[3][j]};
                const FloatLanes yr{r.comb[0][j], r.comb[1][j], r.comb[2][j], r.comb[3][j]};
                // Copies, because step() overwrites its arguments and the all-passes still need
                // what the lines held. step() also has to read f before the wet output is added to
                // it.
                FloatLanes wl = yl, wr = yr;
                combs.step(wl, wr, f[0], f[1]);
#pragma GCC unroll 4
                for (std::size_t k = 0; k < 4; ++k)
                    l.comb[k][j] = wl[k], r.comb[k][j] = wr[k];
                f[0] += l.allPasses(j, yl) * gain;
                f[1] += r.allPasses(j, yr) * gain;
            }
            l.advance(span);
            r.advance(span);
        }
        // Without this the next block would resume from the damping states this one began with.
        combs.storeTo(left.combStore_, right.combStore_);
    }

    static void baseline(ReverbChannel& left, ReverbChannel& right, float* frames,
                         std::size_t count, float feedback, float damp, float gain);
    [[gnu::target("avx2")]] static void avx2(ReverbChannel& left, ReverbChannel& right,
                                             float* frames, std::size_t count, float feedback,
                                             float damp, float gain);
};

template <> struct ReverbChannel::PairKernel::Combs<false> {
    FloatLanes storeL, storeR;
    const FloatLanes keep, mix, fb;

    Combs(const std::array<float, 4>& l, const std::array<float, 4>& r, float feedback, float damp)
        : storeL{l[0], l[1], l[2], l[3]}, storeR{r[0], r[1], r[2], r[3]},
          keep(broadcast(1.0f - damp)), mix(broadcast(damp)), fb(broadcast(feedback)) {}
    // Updates the states first, since the feedback takes the new filtered value, as in process().
    [[gnu::always_inline]] void step(FloatLanes& yl, FloatLanes& yr, float xl, float xr) {
        storeL = finiteOrZero(keep * yl + mix * storeL);
        storeR = finiteOrZero(keep * yr + mix * storeR);
        yl = broadcast(xl) + fb * storeL;
        yr = broadcast(xr) + fb * storeR;
    }
    void storeTo(std::array<float, 4>& l, std::array<float, 4>& r) const {
        for (std::size_t c = 0; c < 4; ++c)
            l[c] = storeL[c], r[c] = storeR[c];
    }
};

// Left combs sit in lanes 0 to 3 and right combs in lanes 4 to 7, so one operation serves both
// sides.
template <> struct ReverbChannel::PairKernel::Combs<true> {
    Floats8 store;
    const Floats8 keep, mix, fb;

    [[gnu::always_inline]] Combs(const std::array<float, 4>& l, const std::array<float, 4>& r,
                                 float feedback, float damp)
        : store{l[0], l[1], l[2], l[3], r[0], r[1], r[2], r[3]}, keep(Floats8{} + (1.0f - damp)),
          mix(Floats8{} + damp), fb(Floats8{} + feedback) {}
    [[gnu::always_inline]] void step(FloatLanes& yl, FloatLanes& yr, float xl, float xr) {
        const Floats8 y = __builtin_shufflevector(yl, yr, 0, 1, 2, 3, 4, 5, 6, 7);
        store = finiteOrZero(keep * y + mix * store);
        const Floats8 w = Floats8{xl, xl, xl, xl, xr, xr, xr, xr} + fb * store;
        yl = __builtin_shufflevector(w, w, 0, 1, 2, 3);
        yr = __builtin_shufflevector(w, w, 4, 5, 6, 7);
    }
    [[gnu::always_inline]] void storeTo(std::array<float, 4>& l, std::array<float, 4>& r) const {
        for (std::size_t c = 0; c < 4; ++c)
            l[c] = store[c], r[c] = store[4 + c];
    }
};

void ReverbChannel::PairKernel::baseline(ReverbChannel& left, ReverbChannel& right, float* frames,
                                         std::size_t count, float feedback, float damp,
                                         float gain) {
    run<false>(left, right, frames, count, feedback, damp, gain);
}

// The target attribute reaches run() and the methods of Combs<true> because they are inlined here;
// as separate calls they would be compiled without it.
[[gnu::target("avx2")]] void ReverbChannel::PairKernel::avx2(ReverbChannel& left,
                                                             ReverbChannel& right, float* frames,
                                                             std::size_t count, float feedback,
                                                             float damp, float gain) {
    run<true>(left, right, frames, count, feedback, damp, gain);
}

void ReverbChannel::addPair(ReverbChannel& left, ReverbChannel& right, float* frames,
                            std::size_t count, float feedback, float damp, float gain) {
    // One empty side is enough to stop here, because its room() would be 0 and run() would loop
    // forever. Samples still get 0.0f times the gain, the product that process() returning 0 would
    // lead to.
    if (left.combBufs_[0].empty() || right.combBufs_[0].empty()) { // never configured: silent
        for (std::size_t i = 0; i < 2 * count; ++i)
            frames[i] += 0.0f * gain;
        return;
    }
    (vectorUnit() == VectorUnit::avx2 ? PairKernel::avx2 : PairKernel::baseline)(
        left, right, frames, count, feedback, damp, gain);
}

} // namespace velmora
