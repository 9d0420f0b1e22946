#include "platform/pipewire/ProcessFamily.h"

#include <algorithm>
#include <fstream>

namespace velmora::pipewire {

namespace {

std::string stat(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(file, text);
    return text;
}

// "pid (comm) state ppid ...": comm may hold spaces and parentheses.
std::int32_t parentOf(std::int32_t pid) {
    const std::string text = stat(pid);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 > text.size()) return 0;
    const std::size_t ppid = text.find(' ', close + 2);
    if (ppid == std::string::npos) return 0;
    return std::int32_t(std::strtol(text.c_str() + ppid + 1, nullptr, 10));
}

} // namespace

bool inFamily(std::int32_t pid, const std::vector<std::int32_t>& ancestors,
              const IsApplicationProcess& isApplication) {
    // The desktop is asked only about the way up to a tapped process: most
    // streams are no descendants of it, and asking reads desktop entries.
    std::vector<std::int32_t> below;
    // Bounded: a chain longer than this is not a process tree.
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (std::find(ancestors.begin(), ancestors.end(), pid) != ancestors.end())
            return !isApplication || std::none_of(below.begin(), below.end(),
                                                  [&](std::int32_t p) { return isApplication(p); });
        below.push_back(pid);
        pid = parentOf(pid);
    }
    return false;
}

std::string programOf(std::int32_t pid) {
    const std::string text = stat(pid);
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return text.substr(open + 1, close - open - 1);
}

} // namespace velmora::pipewire
