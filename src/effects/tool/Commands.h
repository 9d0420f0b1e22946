#pragma once

#include <string>
#include <vector>

namespace velmora::fxtool {

// Exit code of every failure: bad arguments, bad settings, unreadable input.
inline constexpr int failureExit = 2;

// Each takes the arguments after its command name and returns the exit code.
int runProcess(const std::vector<std::string>& args);
int runBench(const std::vector<std::string>& args);

// Prints "velmora-fx: <message>" as one line on stderr; returns failureExit.
int fail(const std::string& message);

} // namespace velmora::fxtool
