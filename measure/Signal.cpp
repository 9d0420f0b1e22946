#include "Signal.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace velmora::testing {

std::vector<float> Signal::channel(int c, double from, double length) const {
    std::vector<float> out;
    const std::size_t begin = std::size_t(std::max(0.0, from) * rate);
    const std::size_t end = std::min(frames(), begin + std::size_t(length * rate));
    for (std::size_t i = begin; i < end; ++i)
        out.push_back(samples[i * std::size_t(channels) + std::size_t(c)]);
    return out;
}

std::vector<float> Signal::tail(int c, double length) const {
    return channel(c, double(frames()) / rate - length, length);
}

double rms(const std::vector<float>& samples) {
    if (samples.empty()) return 0.0;
    double sum = 0.0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

double level(const std::vector<float>& samples) {
    // Median RMS of 25 ms windows: a client that misses a cycle now and then
    // (a quantum of silence, a repeated block) does not move it.
    constexpr std::size_t window = 1200;
    std::vector<double> levels;
    for (std::size_t at = 0; at + window <= samples.size(); at += window)
        levels.push_back(rms(
            {samples.begin() + std::ptrdiff_t(at), samples.begin() + std::ptrdiff_t(at + window)}));
    if (levels.empty()) return rms(samples);
    std::nth_element(levels.begin(), levels.begin() + std::ptrdiff_t(levels.size() / 2),
                     levels.end());
    return levels[levels.size() / 2];
}

double toneAmplitude(const std::vector<float>& samples, double hz, double rate) {
    const std::size_t window = std::size_t(rate / 20);
    std::vector<double> amplitudes;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < window; ++i) {
            const double phase = 2.0 * std::numbers::pi * hz * double(i) / rate;
            re += samples[at + i] * std::cos(phase);
            im -= samples[at + i] * std::sin(phase);
        }
        amplitudes.push_back(2.0 * std::sqrt(re * re + im * im) / double(window));
    }
    if (amplitudes.empty()) return 0.0;
    std::nth_element(amplitudes.begin(), amplitudes.begin() + std::ptrdiff_t(amplitudes.size() / 2),
                     amplitudes.end());
    return amplitudes[amplitudes.size() / 2];
}

namespace {

// One stretch of samples without a break: [begin, end).
struct Stretch {
    std::size_t begin, end;
};

// The coefficients c of c[0] x[n] + c[1] x[n-1] + ... = 0, which every sum of
// sines at `hz` satisfies: the product of (1 - 2 cos(w) z + z^2) over the tones.
std::vector<double> recurrence(const std::vector<double>& hz, double rate) {
    std::vector<double> c{1.0};
    for (double f : hz) {
        const double b = -2.0 * std::cos(2.0 * std::numbers::pi * f / rate);
        std::vector<double> next(c.size() + 2, 0.0);
        for (std::size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] += b * c[i];
            next[i + 2] += c[i];
        }
        c = std::move(next);
    }
    return c;
}

std::vector<Stretch> unbroken(const std::vector<float>& samples, const std::vector<double>& c) {
    // Far above what float rounding leaves, far below a block's jump.
    constexpr double kBreak = 1e-3;
    const std::size_t order = c.size() - 1;
    std::vector<Stretch> stretches;
    std::size_t begin = 0;
    for (std::size_t n = order; n < samples.size(); ++n) {
        if (n < begin + order) continue; // the recurrence would reach before the break
        double e = 0.0;
        for (std::size_t j = 0; j <= order; ++j)
            e += c[j] * samples[n - j];
        if (std::fabs(e) <= kBreak) continue;
        stretches.push_back({begin, n});
        begin = n;
    }
    stretches.push_back({begin, samples.size()});
    return stretches;
}

// The weights of a cosine and a sine per tone that fit one stretch best, by
// least squares.
std::vector<double> fit(const float* x, std::size_t n, const std::vector<double>& hz, double rate) {
    const std::size_t k = 2 * hz.size();
    std::vector<double> m(k * (k + 1), 0.0), basis(k); // normal equations, augmented
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t t = 0; t < hz.size(); ++t) {
            const double phase = 2.0 * std::numbers::pi * hz[t] * double(i) / rate;
            basis[2 * t] = std::cos(phase);
            basis[2 * t + 1] = std::sin(phase);
        }
        for (std::size_t r = 0; r < k; ++r) {
            for (std::size_t col = 0; col < k; ++col)
                m[r * (k + 1) + col] += basis[r] * basis[col];
            m[r * (k + 1) + k] += basis[r] * x[i];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < k; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < k; ++r)
            if (std::fabs(m[r * (k + 1) + col]) > std::fabs(m[pivot * (k + 1) + col])) pivot = r;
        for (std::size_t j = 0; j <= k; ++j)
            std::swap(m[col * (k + 1) + j], m[pivot * (k + 1) + j]);
        for (std::size_t r = 0; r < k; ++r) {
            if (r == col) continue;
            const double f = m[r * (k + 1) + col] / m[col * (k + 1) + col];
            for (std::size_t j = col; j <= k; ++j)
                m[r * (k + 1) + j] -= f * m[col * (k + 1) + j];
        }
    }
    std::vector<double> weights;
    for (std::size_t r = 0; r < k; ++r)
        weights.push_back(m[r * (k + 1) + k] / m[r * (k + 1) + r]);
    return weights;
}

// The energy of what the fitted tones leave of one stretch.
double leftover(const float* x, std::size_t n, const std::vector<double>& hz,
                const std::vector<double>& weights, double rate) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double e = x[i];
        for (std::size_t t = 0; t < hz.size(); ++t) {
            const double phase = 2.0 * std::numbers::pi * hz[t] * double(i) / rate;
            e -= weights[2 * t] * std::cos(phase) + weights[2 * t + 1] * std::sin(phase);
        }
        sum += e * e;
    }
    return sum;
}

// The median of (value, weight) pairs, by weight.
double weightedMedian(std::vector<std::pair<double, double>> values) {
    std::sort(values.begin(), values.end());
    double total = 0.0;
    for (const auto& [value, weight] : values)
        total += weight;
    double below = 0.0;
    for (const auto& [value, weight] : values) {
        below += weight;
        if (below >= total / 2) return value;
    }
    return values.back().first;
}

// Each tone's amplitude in the unbroken stretches of a recording and the
// RMS of what the tones leave of them, each the median over the stretches
// weighted by their length, and the energy they leave of all of them; absent
// when too little of the recording counts.
struct Fit {
    std::vector<double> amplitudes;
    double residual, leftover;
};

std::optional<Fit> fitUnbroken(const std::vector<float>& samples, const std::vector<double>& hz,
                               double rate) {
    // 2 ms: shorter stretches cannot tell the tones apart well.
    constexpr std::size_t kShortest = 96;
    std::vector<std::vector<std::pair<double, double>>> perTone(hz.size());
    std::vector<std::pair<double, double>> residuals;
    double left = 0.0;
    std::size_t counted = 0, silent = 0;
    for (const Stretch& s : unbroken(samples, recurrence(hz, rate))) {
        const std::size_t n = s.end - s.begin;
        if (n < kShortest) continue;
        const bool sounds = std::any_of(samples.begin() + std::ptrdiff_t(s.begin),
                                        samples.begin() + std::ptrdiff_t(s.end),
                                        [](float v) { return std::fabs(v) >= 1e-4f; });
        if (!sounds) {
            silent += n;
            continue;
        }
        const float* x = samples.data() + s.begin;
        const auto weights = fit(x, n, hz, rate);
        for (std::size_t t = 0; t < hz.size(); ++t)
            perTone[t].emplace_back(std::hypot(weights[2 * t], weights[2 * t + 1]), double(n));
        const double energy = leftover(x, n, hz, weights, rate);
        residuals.emplace_back(std::sqrt(energy / double(n)), double(n));
        left += energy;
        counted += n;
    }
    if (counted == 0 && 2 * silent >= samples.size() && !samples.empty())
        return Fit{std::vector<double>(hz.size(), 0.0), 0.0, 0.0};
    if (counted == 0 || 2 * counted < samples.size()) return std::nullopt;
    Fit result{{}, weightedMedian(std::move(residuals)), left};
    for (auto& values : perTone)
        result.amplitudes.push_back(weightedMedian(std::move(values)));
    return result;
}

// In place, radix 2: the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const auto step = std::polar(1.0, -2.0 * std::numbers::pi / double(length));
        for (std::size_t at = 0; at < n; at += length) {
            std::complex<double> w = 1.0;
            for (std::size_t j = 0; j < length / 2; ++j, w *= step) {
                const auto u = a[at + j], v = a[at + j + length / 2] * w;
                a[at + j] = u + v;
                a[at + j + length / 2] = u - v;
            }
        }
    }
}

// The amplitude from which a tone matters: -40 dB below full scale.
constexpr double kAudible = 0.01;

// Up to `count` of the strongest peaks of a recording's spectrum (Hann
// window), strongest first, each clear of the main lobe of `known`'s tones
// and of the others, and loud enough to matter.
std::vector<Sine> spectralPeaks(const std::vector<float>& samples, std::vector<double> known,
                                std::size_t count, double rate) {
    const std::size_t n = samples.size();
    if (n < 2) return {};
    std::size_t size = 1;
    while (size < 4 * n) // finer bins for the interpolation below
        size <<= 1;
    std::vector<std::complex<double>> spectrum(size);
    double gain = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        spectrum[i] = w * samples[i];
        gain += w;
    }
    fft(spectrum);
    std::vector<double> magnitude(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k)
        magnitude[k] = std::abs(spectrum[k]);
    std::vector<std::size_t> maxima;
    for (std::size_t k = 1; k + 1 < size / 2; ++k)
        if (magnitude[k] > magnitude[k - 1] && magnitude[k] >= magnitude[k + 1])
            maxima.push_back(k);
    std::sort(maxima.begin(), maxima.end(),
              [&](std::size_t a, std::size_t b) { return magnitude[a] > magnitude[b]; });
    const double apart = 3.0 * rate / double(n); // beyond the main lobe and its first sidelobe
    std::vector<Sine> peaks;
    for (std::size_t k : maxima) {
        if (peaks.size() == count || 2.0 * magnitude[k] / gain < kAudible) break;
        // A parabola through the log magnitudes places the peak between bins.
        const auto logOf = [&](std::size_t i) { return std::log(std::max(magnitude[i], 1e-12)); };
        const double a = logOf(k - 1), b = logOf(k), c = logOf(k + 1);
        const double hz = (double(k) + 0.5 * (a - c) / (a - 2.0 * b + c)) * rate / double(size);
        // Below 20 Hz or near Nyquist a tone's sine cannot be fitted.
        if (hz < 20.0 || hz > rate / 2 - 20.0) continue;
        if (std::any_of(known.begin(), known.end(),
                        [&](double f) { return std::fabs(f - hz) < apart; }))
            continue;
        peaks.push_back({hz, 2.0 * magnitude[k] / gain});
        known.push_back(hz);
    }
    return peaks;
}

// The tone `hz[t]` moved to where the tones fit the unbroken stretches best:
// a spectrum's peak places it only roughly, all the more as breaks smear it.
void refine(const std::vector<float>& samples, std::vector<double>& hz, std::size_t t,
            double rate) {
    const auto leftoverAt = [&](double f) {
        hz[t] = f;
        const auto fitted = fitUnbroken(samples, hz, rate);
        return fitted ? fitted->leftover : std::numeric_limits<double>::infinity();
    };
    double f = hz[t];
    for (double step : {0.1, 0.01, 0.001}) { // Hz
        // The leftover is a parabola in the frequency near its minimum.
        const double below = leftoverAt(f - step), at = leftoverAt(f), above = leftoverAt(f + step);
        const double curvature = below - 2.0 * at + above;
        if (!std::isfinite(below + at + above) || !(curvature > 0.0)) break;
        f += 0.5 * step * (below - above) / curvature;
    }
    hz[t] = f;
}

} // namespace

ToneMeasure<std::vector<double>> steadyToneAmplitudes(const std::vector<float>& samples,
                                                      const std::vector<double>& hz, double rate) {
    // What the tones may leave of a stretch: far above float rounding, far
    // below a tone that should not be there.
    constexpr double kExplained = 1e-3;
    constexpr std::size_t kMostOthers = 3;
    const auto expected = fitUnbroken(samples, hz, rate);
    if (expected && expected->residual <= kExplained) return {expected->amplitudes, {}, {}};
    // A tone that `hz` does not predict breaks every sample, or leaves a
    // large residual when it is close to one of them: let the strongest
    // other tones into the fit, one more at a time.
    std::vector<double> with = hz;
    for (const Sine& peak : spectralPeaks(samples, hz, kMostOthers, rate)) {
        with.push_back(peak.hz);
        if (!fitUnbroken(samples, with, rate)) continue; // the breaks are the cycles missed
        for (std::size_t t = hz.size(); t < with.size(); ++t)
            refine(samples, with, t, rate);
        const auto heard = fitUnbroken(samples, with, rate);
        if (!heard || !(heard->residual <= kExplained)) continue;
        std::vector<Sine> others;
        for (std::size_t t = hz.size(); t < with.size(); ++t)
            if (heard->amplitudes[t] >= kAudible) others.push_back({with[t], heard->amplitudes[t]});
        if (others.empty()) break;
        std::sort(others.begin(), others.end(),
                  [](const Sine& a, const Sine& b) { return a.amplitude > b.amplitude; });
        const auto name = [](double f, double amplitude) {
            return QStringLiteral("%1 Hz at amplitude %2")
                .arg(f, 0, 'f', 1)
                .arg(amplitude, 0, 'f', 3);
        };
        QStringList named, expectedTones;
        for (const Sine& other : others)
            named << name(other.hz, other.amplitude);
        for (std::size_t t = 0; t < hz.size(); ++t)
            expectedTones << name(hz[t], heard->amplitudes[t]);
        return {std::nullopt, others,
                QStringLiteral("unexplained signal: %1, with the expected %2")
                    .arg(named.join(", "), expectedTones.join(", "))
                    .toStdString()};
    }
    if (expected) return {expected->amplitudes, {}, {}};
    return {std::nullopt, {}, "too little of the recording runs without a break"};
}

double frequency(const std::vector<float>& samples, double rate) {
    // The median period between rising zero crossings, for the same reason.
    std::vector<double> periods;
    double last = -1.0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            const double at =
                double(i - 1) + double(samples[i - 1] / (samples[i - 1] - samples[i]));
            if (last >= 0.0) periods.push_back(at - last);
            last = at;
        }
    }
    if (periods.empty()) return 0.0;
    std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(periods.size() / 2),
                     periods.end());
    return rate / periods[periods.size() / 2];
}

namespace {

void put32(QByteArray& b, std::uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
}
void put16(QByteArray& b, std::uint16_t v) {
    b.append(reinterpret_cast<const char*>(&v), 2);
}

} // namespace

bool writeWav(const QString& path, const Signal& signal) {
    const auto rate = std::uint32_t(signal.rate), channels = std::uint32_t(signal.channels);
    const auto bytes = std::uint32_t(signal.samples.size() * sizeof(float));
    QByteArray file("RIFF");
    put32(file, 36 + bytes);
    file.append("WAVEfmt ");
    put32(file, 16);
    put16(file, 3); // IEEE float
    put16(file, std::uint16_t(channels));
    put32(file, rate);
    put32(file, rate * channels * 4);
    put16(file, std::uint16_t(channels * 4));
    put16(file, 32);
    file.append("data");
    put32(file, bytes);
    file.append(reinterpret_cast<const char*>(signal.samples.data()), qsizetype(bytes));
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

bool writeTone(const QString& path, double hz, float amplitude, double seconds, bool left,
               bool right) {
    Signal signal;
    const std::size_t frames = std::size_t(seconds * signal.rate);
    signal.samples.reserve(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const float s =
            amplitude * float(std::sin(2.0 * std::numbers::pi * hz * double(i) / signal.rate));
        signal.samples.push_back(left ? s : 0.0f);
        signal.samples.push_back(right ? s : 0.0f);
    }
    return writeWav(path, signal);
}

Signal readWav(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray file = in.readAll();
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return {};
    Signal signal;
    int format = 0, bits = 0;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        std::uint32_t size;
        std::memcpy(&size, file.constData() + pos + 4, 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && body + 16 <= file.size()) {
            std::uint16_t f, c, b;
            std::uint32_t r;
            std::memcpy(&f, file.constData() + body, 2);
            std::memcpy(&c, file.constData() + body + 2, 2);
            std::memcpy(&r, file.constData() + body + 4, 4);
            std::memcpy(&b, file.constData() + body + 14, 2);
            format = f == 0xFFFE ? (b == 32 ? 3 : 1) : f; // extensible: float or PCM by size
            signal.channels = c;
            signal.rate = r;
            bits = b;
        } else if (id == "data") {
            const qsizetype end = (size == 0 || size == 0xFFFFFFFF || body + size > file.size())
                                      ? file.size()
                                      : body + qsizetype(size);
            for (qsizetype i = body; i + bits / 8 <= end; i += bits / 8) {
                if (format == 3 && bits == 32) {
                    float v;
                    std::memcpy(&v, file.constData() + i, 4);
                    signal.samples.push_back(v);
                } else if (format == 1 && bits == 16) {
                    std::int16_t v;
                    std::memcpy(&v, file.constData() + i, 2);
                    signal.samples.push_back(float(v) / 32768.0f);
                }
            }
            break;
        }
        pos = body + qsizetype(size) + (size & 1);
    }
    signal.samples.resize(signal.samples.size() / std::size_t(std::max(1, signal.channels)) *
                          std::size_t(std::max(1, signal.channels)));
    return signal;
}

} // namespace velmora::testing
