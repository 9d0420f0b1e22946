#include "rt/RingBuffer.h"

#include <algorithm>

namespace velmora {

static_assert(std::atomic<float>::is_always_lock_free);

RingBuffer::RingBuffer(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(capacity, 0)),
      // value-initialised: every sample 0.0
      buffer_(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(capacity_))) {}

std::int64_t RingBuffer::unread(std::int64_t r, std::int64_t w) const {
    return w - r >= 0 ? w - r : capacity_ - r + w;
}

void RingBuffer::write(const float* source, std::int64_t count) {
    if (capacity_ == 0 || count <= 0) return;
    std::int64_t w = writeIndex_.load();
    for (std::int64_t i = 0; i < count; ++i) {
        buffer_[w].store(source[i], std::memory_order_relaxed);
        if (++w == capacity_) w = 0;
    }
    writeIndex_.store(w);
}

void RingBuffer::read(float* into, std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    if (capacity_ == 0) {
        std::fill(into, into + count, 0.0f);
        return;
    }
    std::int64_t r = readIndex_.load();
    std::int64_t available = unread(r, writeIndex_.load());
    if (available > maxBacklog) {
        const std::int64_t drop = available - available % 2 - maxBacklog;
        r = (r + drop) % capacity_;
        available -= drop;
    }
    const std::int64_t n = std::min(count, available);
    for (std::int64_t i = 0; i < n; ++i) {
        into[i] = buffer_[r].load(std::memory_order_relaxed);
        if (++r == capacity_) r = 0;
    }
    std::fill(into + n, into + count, 0.0f);
    readIndex_.store(r);
}

std::int64_t RingBuffer::availableToRead() const {
    return unread(readIndex_.load(), writeIndex_.load());
}

void RingBuffer::clear() {
    readIndex_.store(writeIndex_.load());
}

} // namespace velmora
