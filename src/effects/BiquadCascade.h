#pragma once

#include "effects/BiquadLanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// Stereo sections in series, advanced in one set of lanes. Lanes 0 and 1 run
// the first section's left and right on frame t; lanes 2 and 3 the second's
// on what the first made of frame t − kSkew; with eight lanes, lanes 4 to 7
// run two sections side by side (left, right, left, right) on what the second
// made of frame t − 2·kSkew. Each section's input then comes from a step that
// is already done, so all recursions advance in the same instructions and
// the cascade costs little more than one section. Each lane does the
// operations of its own section in order: the bits are those of the sections
// run one after the other.
template <class Lanes> struct BasicBiquadCascade {
    using Vec = typename Lanes::Vec;
    static constexpr std::size_t kLanes = sizeof(Vec) / sizeof(float);
    static_assert(kLanes == 4 || kLanes == 8);

    // Two steps are longer than the path from one section's output into the
    // next one's.
    static constexpr std::size_t kSkew = 2;
    // The lane groups in series (pairs, then the last four of eight), and the
    // steps from a frame's entry into the first group to the last group.
    static constexpr std::size_t kGroups = kLanes == 4 ? 2 : 3;
    static constexpr std::size_t kDepth = (kGroups - 1) * kSkew;

    template <std::size_t kChunk> using Steps = std::array<Vec, kChunk + kDepth>;

    Lanes lanes;

    // Runs n ≤ kChunk interleaved stereo frames, which it only reads. out[t]
    // is what step t gave: in the lanes of group g, the output of frame
    // t − g·kSkew. First without the filters' finite checks (see
    // BasicBiquadLanes::processUnchecked), again with them only when needed.
    template <std::size_t kChunk>
    [[gnu::always_inline]] void run(const float* frame, std::size_t n, Steps<kChunk>& out) {
        const Lanes before = lanes;
        Vec bad{};
        steps<kChunk>(
            frame, n, out, [&](Vec x) __attribute__((always_inline)) {
                return lanes.processUnchecked(x, bad);
            });
        if (Lanes::anyLane(bad)) {
            lanes = before;
            steps<kChunk>(
                frame, n,
                out, [&](Vec x) __attribute__((always_inline)) { return lanes.process(x); });
        }
    }

private:
    // Frame t (zero past the chunk) into lanes 0 and 1, each later group's
    // input from `earlier`, the output of step t − kSkew.
    [[gnu::always_inline]] static Vec input(const float* frame, std::size_t n, std::size_t t,
                                            Vec earlier) {
        const FloatLanes first = t < n ? FloatLanes{frame[2 * t], frame[2 * t + 1]} : FloatLanes{};
        if constexpr (kLanes == 4)
            return __builtin_shufflevector(first, earlier, 0, 1, 4, 5);
        else
            return __builtin_shufflevector(
                __builtin_shufflevector(first, first, 0, 1, 2, 3, 0, 1, 2, 3), earlier, 0, 1, 8, 9,
                10, 11, 10, 11);
    }

    template <std::size_t kChunk, class Section>
    [[gnu::always_inline]] void steps(const float* frame, std::size_t n, Steps<kChunk>& out,
                                      Section section) {
        // The first and last kDepth steps have lane groups without a frame
        // of their own: their state is put back as it was.
        const auto edge = [&](std::size_t t) __attribute__((always_inline)) {
            const Lanes before = lanes;
            out[t] = section(input(frame, n, t, t >= kSkew ? out[t - kSkew] : Vec{}));
            const auto real = [&](std::size_t group) -> std::int32_t {
                return t >= group * kSkew && t < n + group * kSkew ? -1 : 0;
            };
            if constexpr (kLanes == 4) {
                const std::int32_t g0 = real(0), g1 = real(1);
                lanes.keepLanes(MaskLanes{g0, g0, g1, g1}, before);
            } else {
                const std::int32_t g0 = real(0), g1 = real(1), g2 = real(2);
                lanes.keepLanes(Ints8{g0, g0, g1, g1, g2, g2, g2, g2}, before);
            }
        };
        std::size_t t = 0;
        for (; t < std::min(kDepth, n); ++t)
            edge(t);
        if (t < n) {
            // The last two steps' outputs stay in registers: through memory
            // they would lengthen the path from one section to the next.
            static_assert(kSkew == 2);
            Vec previous = out[t - 1], beforePrevious = out[t - 2];
            for (; t < n; ++t) {
                const Vec y = section(input(frame, n, t, beforePrevious));
                out[t] = y;
                beforePrevious = previous;
                previous = y;
            }
        }
        for (; t < n + kDepth; ++t)
            edge(t);
    }
};

using BiquadCascade = BasicBiquadCascade<BiquadLanes>;
using BiquadCascade8 = BasicBiquadCascade<BiquadLanes8>;

} // namespace velmora
