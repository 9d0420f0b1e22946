#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::pipewire {

// Applications play from child processes (a browser's content or audio
// process, an Electron helper): a process's sound is that of its whole
// family. Read from /proc.

// Whether `pid` is one of `ancestors` or a descendant of one of them.
bool inFamily(std::int32_t pid, const std::vector<std::int32_t>& ancestors);
// The program name of a live process (its comm); empty when gone.
std::string programOf(std::int32_t pid);

} // namespace velmora::pipewire
