#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velmora::pipewire {

// libpipewire is not built for the thread sanitizer, which therefore cannot
// see the thread loop's lock change hands between our threads and the loop's.
// It is told: `handOver` before the lock is given up, `takeOver` once it is
// held, with the loop as the token. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
inline void handOver(void* token) {
    __tsan_release(token);
}
inline void takeOver(void* token) {
    __tsan_acquire(token);
}
#else
inline void handOver(void*) {}
inline void takeOver(void*) {}
#endif

} // namespace velmora::pipewire
