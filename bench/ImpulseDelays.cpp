#include "ImpulseDelays.h"

#include <algorithm>

namespace velmora::bench {

float rise(const float* x) {
    return std::max(0.0f, std::min(x[0] - x[-1], x[0] - x[1]));
}

namespace {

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
        while (m <= i + kMaxMark && rise(&x[m]) < kImpulseHeight) ++m;
        if (m <= i + kMaxMark) found.push_back({i, m - i, rise(&x[i]), rise(&x[m])});
        i += kMaxMark;
    }
    return found;
}

// How well the microphone at `at` holds a copy of the impulse and its mark:
// the smaller of the two heights relative to the application's, or 0 when
// either is under a tenth of it or the two lost their ratio (one gain carries
// both, a frames apart).
float likeness(const std::vector<float>& mic, std::size_t at, const Impulse& impulse) {
    const float a = rise(&mic[at]) / impulse.height;
    const float b = rise(&mic[at + impulse.mark]) / impulse.markHeight;
    if (a < 0.1f || b < 0.1f || a > 2.0f * b || b > 2.0f * a) return 0.0f;
    return std::min(a, b);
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
            std::size_t best = impulse.frame;
            for (std::size_t at = impulse.frame; at < end; ++at)
                if (likeness(mic, at, impulse) > likeness(mic, best, impulse)) best = at;
            const float found = likeness(mic, best, impulse);
            if (found == 0.0f) continue;
            // A second copy (a block played twice) leaves the delay unknown.
            bool once = true;
            for (std::size_t at = impulse.frame; at < end && once; ++at)
                once = (at + 2 >= best && at <= best + 2) || likeness(mic, at, impulse) < found / 2;
            if (once) delays[std::size_t(c)].push_back(long(best - impulse.frame));
        }
    }
    return delays;
}

} // namespace velmora::bench
