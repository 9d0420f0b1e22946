#pragma once

#include <cstdint>

namespace velmora {

// 0 = success; anything else is a failure whose signed value error texts print.
using OSStatus = std::int32_t;
inline constexpr OSStatus kStatusOK = 0;

// One buffer of samples: `numberChannels` interleaved 32-bit float channels,
// `dataByteSize` bytes at `data` (data may be null).
struct AudioBuffer {
    std::uint32_t numberChannels = 1;
    std::uint32_t dataByteSize = 0;
    float* data = nullptr;
};

// A view over buffers owned by whoever calls the callback; never owns memory,
// so passing one to a real-time callback allocates nothing.
struct AudioBufferList {
    AudioBuffer* buffers = nullptr;
    std::uint32_t count = 0;

    AudioBuffer* begin() const { return buffers; }
    AudioBuffer* end() const { return buffers + count; }
};

} // namespace velmora
