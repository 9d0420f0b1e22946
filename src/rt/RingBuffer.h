#pragma once

#include "rt/ManagedAtomic.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velmora {

// The interleaved stereo samples that join one capture (the producer) to one
// output (the consumer). Counts are in samples, two per frame; every caller
// passes even counts.
//
// The producer never waits and never refuses: running a whole capacity ahead
// simply overwrites unread samples. The consumer always gets what it asked
// for: first what is available, then silence; and a read never keeps more than
// maxBacklog unread samples, dropping the oldest (an even number, so left and
// right stay in place). That trim is what absorbs the drift between a capture
// and an output running on different clocks. The first read that finds
// samples (after construction or clear()) keeps only what it returns, so
// however long the producer ran before the consumer, it adds at most one
// consumer block of delay.
//
// A write or a read moves at most two contiguous spans and updates its index
// once. Safe for one producer thread and one consumer thread; neither
// allocates, locks or calls the system. Samples are relaxed atomics: the
// indices order the two sides, and a producer that laps the consumer is still
// no data race.
class RingBuffer {
public:
    // What the engine gives every ring: the backlog a read keeps plus a
    // capture block of up to 7168 frames written between two reads; more
    // would only ever be overwritten unread. 64 KB.
    static constexpr std::int64_t kDefaultCapacity = 16384;
    // 1024 stereo frames.
    static constexpr std::int64_t maxBacklog = 2048;

    explicit RingBuffer(std::int64_t capacity = kDefaultCapacity);
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Producer: appends count samples from source.
    void write(const float* source, std::int64_t count);
    // Consumer: fills exactly count samples of into.
    void read(float* into, std::int64_t count);
    // Unread samples, from one load of each index.
    std::int64_t availableToRead() const;
    // Drops everything unread; the samples stay in place. Called once the
    // producer has stopped.
    void clear();

    std::int64_t capacity() const { return capacity_; }
    const ManagedAtomic& writeIndex() const { return writeIndex_; }
    const ManagedAtomic& readIndex() const { return readIndex_; }

private:
    std::int64_t unread(std::int64_t r, std::int64_t w) const;

    const std::int64_t capacity_;
    std::unique_ptr<std::atomic<float>[]> buffer_;
    ManagedAtomic writeIndex_;
    ManagedAtomic readIndex_;
    // Set by the consumer's first read that found samples; clear() resets it.
    std::atomic<bool> primed_{false};
};

} // namespace velmora
