#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace velmora {

// While alive, the calling thread's float arithmetic treats subnormal inputs
// and results as zero. A decaying filter or reverb tail otherwise settles in
// the subnormal range, where every operation is many times slower, and never
// reaches zero. The thread's previous mode comes back at the end of the scope,
// so a callback leaves the host thread as it found it.
class DenormalsFlushed {
public:
#if defined(__SSE__)
    DenormalsFlushed() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalsFlushed() { _mm_setcsr(saved_); }
#else
    DenormalsFlushed() = default;
#endif
    DenormalsFlushed(const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
#endif
};

} // namespace velmora
