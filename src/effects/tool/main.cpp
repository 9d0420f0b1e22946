// velmora-fx: runs the effects chain over raw audio files, and measures it.
#include "Commands.h"
#include "effects/DenormalsFlushed.h"

#include <cstdio>

namespace velmora::fxtool {

int fail(const std::string& message) {
    std::fprintf(stderr, "velmora-fx: %s\n", message.c_str());
    return failureExit;
}

} // namespace velmora::fxtool

namespace {

constexpr const char* usage =
    "usage: velmora-fx process --params JSON --rate HZ [--block FRAMES] IN OUT\n"
    "       velmora-fx bench [--seconds S] [--unit baseline|avx2]\n"
    "IN and OUT are raw little-endian float32 interleaved stereo; blocks are 128\n"
    "frames unless --block says otherwise. bench processes S seconds (default 60)\n"
    "of 48 kHz audio per configuration and prints seconds of audio per CPU second;\n"
    "--unit runs the effects' inner loops on that vector unit (default: the widest).\n";

} // namespace

int main(int argc, char** argv) {
    using namespace velmora::fxtool;
    // The object has a name so that it lives until main returns and covers the whole command; an
    // unnamed one would be destroyed at the end of this statement.
    const velmora::DenormalsFlushed flushed; // as on the audio threads
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // Help that was asked for goes to stdout with exit code 0; a call without arguments is a
        // mistake, so the same text goes to stderr with 2.
        std::fputs(usage, args.empty() ? stderr : stdout);
        return args.empty() ? failureExit : 0;
    }
    // This has to be a copy: the erase below moves the later arguments down, and a reference would
    // no longer name the command.
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "process") return runProcess(args);
    if (command == "bench") return runBench(args);
    return fail("unknown command \"" + command + "\" (try --help)");
}
