#include "rt/RingBuffer.h"

#include <algorithm>

namespace velmora {

static_assert(std::atomic<float>::is_always_lock_free);

namespace {

// Relaxed element-wise copies over one contiguous span: no wrap check and no
// index update per sample.
void store(std::atomic<float>* to, const float* from, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        to[i].store(from[i], std::memory_order_relaxed);
}

void load(float* to, const std::atomic<float>* from, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i)
        to[i] = from[i].load(std::memory_order_relaxed);
}

} // namespace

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
    // Of a write longer than the ring only its end can survive.
    if (count > capacity_) {
        w = (w + count - capacity_) % capacity_;
        source += count - capacity_;
        count = capacity_;
    }
    const std::int64_t first = std::min(count, capacity_ - w);
    store(&buffer_[w], source, first);
    store(&buffer_[0], source + first, count - first);
    w += count;
    writeIndex_.store(w >= capacity_ ? w - capacity_ : w);
}

void RingBuffer::read(float* into, std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    if (capacity_ == 0) {
        std::fill(into, into + count, 0.0f);
        return;
    }
    std::int64_t r = readIndex_.load();
    std::int64_t available = unread(r, writeIndex_.load());
    // The first read that finds samples keeps only this read's worth, so a
    // producer that started early adds no delay; after that only the backlog
    // limit applies, which absorbs clock drift.
    const bool starting = count > 0 && !primed_.load(std::memory_order_relaxed) && available > 0;
    const std::int64_t keep = starting ? std::min(count, maxBacklog) : maxBacklog;
    const std::int64_t drop = available - available % 2 - keep;
    if (drop > 0) {
        r = (r + drop) % capacity_;
        available -= drop;
    }
    if (starting) primed_.store(true, std::memory_order_relaxed);
    const std::int64_t n = std::min(count, available);
    const std::int64_t first = std::min(n, capacity_ - r);
    load(into, &buffer_[r], first);
    load(into + first, &buffer_[0], n - first);
    std::fill(into + n, into + count, 0.0f);
    r += n;
    readIndex_.store(r >= capacity_ ? r - capacity_ : r);
}

std::int64_t RingBuffer::availableToRead() const {
    return unread(readIndex_.load(), writeIndex_.load());
}

void RingBuffer::clear() {
    readIndex_.store(writeIndex_.load());
    primed_.store(false, std::memory_order_relaxed);
}

} // namespace velmora
