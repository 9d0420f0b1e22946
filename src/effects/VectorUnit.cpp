#include "effects/VectorUnit.h"

#include <atomic>

namespace velmora {

namespace {

VectorUnit widestAvailable() {
#if defined(__x86_64__)
    __builtin_cpu_init(); // may run before the library's own start-up code
#endif
    return vectorUnitAvailable(VectorUnit::avx2) ? VectorUnit::avx2 : VectorUnit::baseline;
}

// Set before main, so that the audio thread only ever loads it.
std::atomic<VectorUnit> chosen{widestAvailable()};

} // namespace

VectorUnit vectorUnit() {
    return chosen.load(std::memory_order_relaxed);
}

bool vectorUnitAvailable(VectorUnit unit) {
#if defined(__x86_64__)
    if (unit == VectorUnit::avx2) return __builtin_cpu_supports("avx2");
#else
    if (unit == VectorUnit::avx2) return false;
#endif
    return true;
}

bool chooseVectorUnit(VectorUnit unit) {
    if (!vectorUnitAvailable(unit)) return false;
    chosen.store(unit, std::memory_order_relaxed);
    return true;
}

} // namespace velmora
