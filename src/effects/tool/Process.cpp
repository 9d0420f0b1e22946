// velmora-fx process: one chain over one file, in consecutive blocks.
#include "Commands.h"
#include "effects/EffectsChain.h"
#include "effects/FXParamsJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>

static_assert(std::endian::native == std::endian::little,
              "the raw sample files are little-endian float32");

namespace velmora::fxtool {

namespace {

constexpr double maxRate = 768000.0;
constexpr long maxBlock = 1 << 20;

struct Options {
    std::string paramsJson;
    double rate = 0.0;
    long blockFrames = 128;
    std::string in, out;
};

template <typename T> bool parseNumber(const std::string& text, T& value) {
    auto end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Returns an error message, or nothing when the arguments are complete.
std::optional<std::string> parseOptions(const std::vector<std::string>& args, Options& options) {
    std::vector<std::string> files;
    bool haveParams = false, haveRate = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool isOption = arg == "--params" || arg == "--rate" || arg == "--block";
        if (!isOption) {
            files.push_back(arg);
            continue;
        }
        if (i + 1 == args.size()) return arg + " needs a value";
        const std::string& value = args[++i];
        if (arg == "--params") {
            options.paramsJson = value;
            haveParams = true;
        } else if (arg == "--rate") {
            if (!parseNumber(value, options.rate) || !(options.rate > 0.0) ||
                options.rate > maxRate)
                return "--rate must be a sample rate in Hz, above 0 and at most 768000";
            haveRate = true;
        } else if (!parseNumber(value, options.blockFrames) || options.blockFrames < 1 ||
                   options.blockFrames > maxBlock) {
            return "--block must be a whole number of frames from 1 to 1048576";
        }
    }
    if (!haveParams) return std::string("--params is required");
    if (!haveRate) return std::string("--rate is required");
    if (files.size() != 2) return std::string("expected an input and an output file");
    options.in = files[0];
    options.out = files[1];
    return std::nullopt;
}

std::optional<std::vector<char>> readFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::vector<char> bytes;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

} // namespace

int runProcess(const std::vector<std::string>& args) {
    Options options;
    if (auto error = parseOptions(args, options)) return fail(*error);

    QJsonParseError parseError;
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(options.paramsJson), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail("--params is not JSON: " + parseError.errorString().toStdString());
    if (!document.isObject()) return fail("--params is not a JSON object");
    QString decodeError;
    std::optional<FXParams> params = fxParamsFromJson(document.object(), &decodeError);
    if (!params) return fail("--params: " + decodeError.toStdString());

    std::optional<std::vector<char>> bytes = readFile(options.in);
    if (!bytes) return fail("cannot read " + options.in);
    if (bytes->size() % (2 * sizeof(float)) != 0)
        return fail(options.in + " does not hold a whole number of stereo float32 frames");

    std::vector<float> samples(bytes->size() / sizeof(float));
    std::copy(bytes->begin(), bytes->end(), reinterpret_cast<char*>(samples.data()));

    EffectsChain chain(*params);
    chain.setSampleRate(options.rate);
    const std::size_t blockSamples = 2 * static_cast<std::size_t>(options.blockFrames);
    for (std::size_t start = 0; start < samples.size(); start += blockSamples)
        chain.process(samples.data() + start, std::min(blockSamples, samples.size() - start));

    std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(samples.data()), bytes->size());
    if (out) out.close();
    if (!out) {
        std::remove(options.out.c_str());
        return fail("cannot write " + options.out);
    }
    return 0;
}

} // namespace velmora::fxtool
