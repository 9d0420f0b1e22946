#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::pipewire {

// Applications play from child processes (a browser's content or audio
// process, an Electron helper): a process's sound is that of its whole
// family. A descendant that the desktop counts as an application of its own
// (one with a desktop entry of its own, say) is not part of it, and neither
// is that one's family. Read from /proc.

// Whether a process is an application of its own rather than part of its
// parent's; may be called on any thread.
using IsApplicationProcess = std::function<bool(std::int32_t pid)>;

// Whether `pid` is one of `ancestors` or a descendant of one of them that is
// not, nor is below, an application of its own. Without `isApplication`, the
// whole tree.
bool inFamily(std::int32_t pid, const std::vector<std::int32_t>& ancestors,
              const IsApplicationProcess& isApplication = {});
// The program name of a live process (its comm); empty when gone.
std::string programOf(std::int32_t pid);

} // namespace velmora::pipewire
