#include "rt/RingBuffer.h"

#include "effects/FloatLanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora {

namespace {

// Every sample is only ever accessed atomically, alone or as half of a word
// (which may alias two samples); relaxed order, since the indices carry the
// ordering.
using Word = std::uint64_t __attribute__((may_alias));
static_assert(__atomic_always_lock_free(sizeof(Word), nullptr));
static_assert(__atomic_always_lock_free(sizeof(std::uint32_t), nullptr));

bool wordAligned(const std::uint32_t* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & (sizeof(Word) - 1)) == 0;
}

// Moves n samples between the ring at `at` and plain floats: one sample first
// when `at` is not word-aligned, then two words (four samples) at a time, then
// what is left. `one` handles a sample (ring slot, float index), `four` two
// words (first ring word, float index of its first sample).
template <class One, class Four>
void span(std::uint32_t* at, std::int64_t n, One one, Four four) {
    std::int64_t i = 0;
    if (n > 0 && !wordAligned(at)) one(at, i++);
    for (; i + 4 <= n; i += 4)
        four(reinterpret_cast<Word*>(at + i), i);
    for (; i < n; ++i)
        one(at + i, i);
}

std::uint32_t loadSlot(const std::uint32_t* slot) {
    return __atomic_load_n(slot, __ATOMIC_RELAXED);
}

// Four samples from two words, in one vector register.
FloatLanes loadFour(const Word* words) {
    using WordLanes = std::uint64_t __attribute__((vector_size(16)));
    const WordLanes bits = {__atomic_load_n(words, __ATOMIC_RELAXED),
                            __atomic_load_n(words + 1, __ATOMIC_RELAXED)};
    return std::bit_cast<FloatLanes>(bits);
}

void store(std::uint32_t* to, const float* from, std::int64_t n) {
    span(
        to, n,
        [from](std::uint32_t* slot, std::int64_t i) {
            __atomic_store_n(slot, std::bit_cast<std::uint32_t>(from[i]), __ATOMIC_RELAXED);
        },
        [from](Word* words, std::int64_t i) {
            Word bits[2];
            std::memcpy(bits, from + i, sizeof bits);
            __atomic_store_n(words, bits[0], __ATOMIC_RELAXED);
            __atomic_store_n(words + 1, bits[1], __ATOMIC_RELAXED);
        });
}

void load(float* to, std::uint32_t* from, std::int64_t n) {
    span(
        from, n,
        [to](std::uint32_t* slot, std::int64_t i) { to[i] = std::bit_cast<float>(loadSlot(slot)); },
        [to](Word* words, std::int64_t i) {
            const FloatLanes four = loadFour(words);
            std::memcpy(to + i, &four, sizeof four);
        });
}

void add(float* to, std::uint32_t* from, std::int64_t n) {
    span(
        from, n,
        [to](std::uint32_t* slot, std::int64_t i) { to[i] += std::bit_cast<float>(loadSlot(slot)); },
        [to](Word* words, std::int64_t i) {
            FloatLanes sum;
            std::memcpy(&sum, to + i, sizeof sum);
            sum += loadFour(words);
            std::memcpy(to + i, &sum, sizeof sum);
        });
}

} // namespace

RingBuffer::RingBuffer(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(capacity, 0)),
      // value-initialised: every sample 0.0
      samples_(std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(capacity_))) {}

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
    store(samples_.get() + w, source, first);
    store(samples_.get(), source + first, count - first);
    w += count;
    writeIndex_.store(w >= capacity_ ? w - capacity_ : w);
}

template <class Move> std::int64_t RingBuffer::consume(std::int64_t count, Move move) {
    std::int64_t r = readIndex_.load();
    std::int64_t available = unread(r, writeIndex_.load());
    // The first read that finds samples keeps only this read's worth, so a
    // producer that started early adds no delay; after that the backlog limit
    // applies at once and a sustained backlog goes window by window, which
    // also absorbs clock drift.
    const bool starting = count > 0 && !primed_.load(std::memory_order_relaxed) && available > 0;
    // A read longer than the backlog limit (an output block of more than 1024
    // frames) still keeps what it is about to return.
    const std::int64_t keep = starting ? count : std::max(count, maxBacklog);
    const std::int64_t drop = available - available % 2 - keep;
    if (drop > 0) {
        r = (r + drop) % capacity_;
        available -= drop;
    }
    if (starting) {
        primed_.store(true, std::memory_order_relaxed);
        leastLeft_ = capacity_;
        windowRead_ = 0;
    } else if (count > 0) {
        dropSustainedBacklog(r, available, count);
    }
    const std::int64_t n = std::min(count, available);
    const std::int64_t first = std::min(n, capacity_ - r);
    move(0, samples_.get() + r, first);
    move(first, samples_.get(), n - first);
    r += n;
    readIndex_.store(r >= capacity_ ? r - capacity_ : r);
    return n;
}

// A capture that once finished after the output's read delivers two blocks
// at its next turn, and from then on every read finds a block more than it
// takes: a whole block of delay that nothing else would remove. A capture that
// is merely jittery needs that spare block now and then, and some read of the
// window then takes the ring down to what it returns. So only what every read
// of a whole window left unread goes, at the start of a read: no read in the
// window needed it, and the read that drops it still gets its full count.
void RingBuffer::dropSustainedBacklog(std::int64_t& r, std::int64_t& available,
                                      std::int64_t count) {
    leastLeft_ = std::min(leastLeft_, available - count);
    windowRead_ += count;
    if (windowRead_ < settleWindow) return;
    const std::int64_t drop = leastLeft_ - leastLeft_ % 2;
    if (drop > 0) {
        r = (r + drop) % capacity_;
        available -= drop;
    }
    leastLeft_ = capacity_;
    windowRead_ = 0;
}

void RingBuffer::read(float* into, std::int64_t count) {
    count = std::max<std::int64_t>(count, 0);
    const std::int64_t n =
        capacity_ == 0 ? 0
                       : consume(count, [into](std::int64_t offset, std::uint32_t* from,
                                               std::int64_t k) { load(into + offset, from, k); });
    std::fill(into + n, into + count, 0.0f);
}

void RingBuffer::mixInto(float* mix, std::int64_t count) {
    if (capacity_ == 0 || count <= 0) return;
    consume(count, [mix](std::int64_t offset, std::uint32_t* from, std::int64_t k) {
        add(mix + offset, from, k);
    });
}

std::int64_t RingBuffer::availableToRead() const {
    return unread(readIndex_.load(), writeIndex_.load());
}

void RingBuffer::clear() {
    readIndex_.store(writeIndex_.load());
    primed_.store(false, std::memory_order_relaxed);
}

} // namespace velmora
