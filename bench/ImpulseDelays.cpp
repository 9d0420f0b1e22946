#include "ImpulseDelays.h"

#include <algorithm>
#include <optional>

namespace velmora::bench {

float rise(const float* x) {
    return std::max(0.0f, std::min(x[0] - x[-1], x[0] - x[1]));
}

namespace {

// How many times more like the impulse a copy is than anything else in its
// window.
constexpr float kStandsOut = 2.0f;

struct Impulse {
    std::size_t frame = 0;
    std::size_t mark = 0; // frames from the impulse to its mark
    float height = 0.0f;
    float markHeight = 0.0f;
};

std::vector<float> channel(const testing::Signal& s, int c) {
    std::vector<float> x(s.frames());
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = s.samples[i * std::size_t(s.channels) + std::size_t(c)];
    return x;
}

// The impulses of an application's channel that kept their mark.
std::vector<Impulse> impulses(const std::vector<float>& x) {
    std::vector<Impulse> found;
    for (std::size_t i = 1; i + kMaxMark + 1 < x.size(); ++i) {
        if (rise(&x[i]) < kImpulseHeight) continue;
        std::size_t m = i + 2;
        while (m <= i + kMaxMark && rise(&x[m]) < kImpulseHeight)
            ++m;
        if (m <= i + kMaxMark) found.push_back({i, m - i, rise(&x[i]), rise(&x[m])});
        i += kMaxMark;
    }
    return found;
}

// How like the impulse and its mark the microphone is at `at`: the smaller of
// the two heights there relative to the application's.
float likeness(const std::vector<float>& mic, std::size_t at, const Impulse& impulse) {
    return std::min(rise(&mic[at]) / impulse.height,
                    rise(&mic[at + impulse.mark]) / impulse.markHeight);
}

// Whether it can be a copy: both at least a tenth as high, and near the
// application's ratio. One gain carries both, a few frames apart, but the
// limiter flattens one that rides on a mix near its ceiling.
bool copy(const std::vector<float>& mic, std::size_t at, const Impulse& impulse) {
    const float a = rise(&mic[at]) / impulse.height;
    const float b = rise(&mic[at + impulse.mark]) / impulse.markHeight;
    return a >= 0.1f && b >= 0.1f && a <= 4.0f * b && b <= 4.0f * a;
}

} // namespace

std::vector<std::vector<long>> impulseDelays(const testing::Signal& recording) {
    const int sources = recording.channels - 1;
    std::vector<std::vector<long>> delays(std::size_t(std::max(sources, 0)));
    if (sources < 1) return delays;
    const std::vector<float> mic = channel(recording, sources);
    for (int c = 0; c < sources; ++c) {
        for (const Impulse& impulse : impulses(channel(recording, c))) {
            const std::size_t end = impulse.frame + kSearchWindow;
            if (end + impulse.mark + 1 >= mic.size()) continue;
            std::optional<std::size_t> best;
            for (std::size_t at = impulse.frame; at < end; ++at)
                if (copy(mic, at, impulse) &&
                    (!best || likeness(mic, at, impulse) > likeness(mic, *best, impulse)))
                    best = at;
            if (!best) continue;
            // Nothing else in the window comes near it (a block played twice,
            // or the copy lost and echoes of other sources' impulses that
            // happen to lie a mark apart).
            float rest = 0.0f;
            for (std::size_t at = impulse.frame; at < end; ++at)
                if (at + 2 < *best || at > *best + 2)
                    rest = std::max(rest, likeness(mic, at, impulse));
            if (likeness(mic, *best, impulse) >= kStandsOut * rest)
                delays[std::size_t(c)].push_back(long(*best - impulse.frame));
        }
    }
    return delays;
}

} // namespace velmora::bench
