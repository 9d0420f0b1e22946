#include "effects/DenormalsFlushed.h"

#include <cfloat>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// Subnormal inputs and results are zero inside the scope, and the thread's
// mode comes back after it.
TEST(DenormalsFlushed, SubnormalsAreZeroInsideTheScopeOnly) {
    volatile float tiny = FLT_MIN / 4.0f; // subnormal
    {
        const DenormalsFlushed flushed;
        EXPECT_EQ(tiny * 1.0f, 0.0f);
        volatile float small = FLT_MIN;
        EXPECT_EQ(small * 0.5f, 0.0f);
    }
    EXPECT_EQ(tiny * 1.0f, FLT_MIN / 4.0f);
}

} // namespace
} // namespace velmora
