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
#include <optional>
#include <sys/stat.h>

// readFrames and runProcess move bytes between file and float memory without swapping them, so a
// build for a big-endian machine stops here rather than producing wrong samples.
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

// The whole text has to be the number: "128" passes, "128x" stops at the x and fails, and so do an
// empty string and a leading space or plus sign.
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
            // from_chars also reads "nan" and "inf" for a double. Comparing NaN gives false, so
            // the test is written as not above 0, which refuses it; infinity fails the upper
            // limit.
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

// The file as whole stereo float32 frames, read straight into the samples:
// a regular file in one read, sized from its length; anything else (a pipe)
// in growing steps. An error message, or nothing.
std::optional<std::string> readFrames(const std::string& path, std::vector<float>& samples) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "cannot read " + path;
    struct stat info {};
    std::size_t capacity = 16384; // floats
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        capacity =
            static_cast<std::size_t>(info.st_size) / sizeof(float) + 1; // + 1: room to see the end
    std::size_t bytes = 0;
    // Reading goes on until fread gives 0 bytes. An 800-byte regular file gets room for 201
    // floats, or 804 bytes: the first read takes 800, the second asks for 4 more, gets 0 and ends
    // the loop without doubling the buffer.
    for (;;) {
        // A pipe starts with 16384 floats, 65536 bytes; once they are full the room doubles to
        // 32768 floats, and resize keeps what was read.
        if (bytes == capacity * sizeof(float)) capacity *= 2;
        samples.resize(capacity);
        const std::size_t n = std::fread(reinterpret_cast<char*>(samples.data()) + bytes, 1,
                                         capacity * sizeof(float) - bytes, file);
        if (n == 0) break;
        bytes += n;
    }
    // End of file and a read error both give 0 bytes, and the stream has to be asked which it was
    // before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return "cannot read " + path;
    // A frame is 8 bytes, so 20 bytes are refused as two and a half frames. An empty file passes
    // and gives an empty output.
    if (bytes % (2 * sizeof(float)) != 0)
        return path + " does not hold a whole number of stereo float32 frames";
    samples.resize(bytes / sizeof(float));
    return std::nullopt;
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

    std::vector<float> samples;
    if (auto error = readFrames(options.in, samples)) return fail(*error);

    EffectsChain chain(*params);
    chain.setSampleRate(options.rate);
    // process is given a count of floats, not frames: 128 frames make 256. An input of 300 frames,
    // 600 floats, goes through as 256, 256 and 88, and the last block still holds whole frames
    // because readFrames let nothing else through.
    const std::size_t blockSamples = 2 * static_cast<std::size_t>(options.blockFrames);
    for (std::size_t start = 0; start < samples.size(); start += blockSamples)
        chain.process(samples.data() + start, std::min(blockSamples, samples.size() - start));

    std::FILE* out = std::fopen(options.out.c_str(), "wb");
    bool written =
        out && std::fwrite(samples.data(), sizeof(float), samples.size(), out) == samples.size();
    // fwrite may leave data in the buffer, so a full disk can show up as late as the fclose that
    // writes it out.
    if (out && std::fclose(out) != 0) written = false;
    if (!written) {
        std::remove(options.out.c_str());
        return fail("cannot write " + options.out);
    }
    return 0;
}

} // namespace velmora::fxtool
