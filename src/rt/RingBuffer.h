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
// allocates, locks or calls the system. Samples are relaxed atomics, moved two
// at a time as 64-bit words wherever a span allows: the indices order the two
// sides, and a producer that laps the consumer is still no data race.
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
    // Consumer: the same read, added to count samples of mix instead (the
    // silence after what is available adds nothing).
    void mixInto(float* mix, std::int64_t count);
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
    // The consumer's side of read and mixInto: trims, hands at most two spans
    // to move(offset, ring, n), updates the read index and returns the samples
    // delivered.
    template <class Move> std::int64_t consume(std::int64_t count, Move move);

    const std::int64_t capacity_;
    // The bits of each float; two neighbours on a word boundary move as one
    // word.
    const std::unique_ptr<std::uint32_t[]> samples_;
    ManagedAtomic writeIndex_;
    ManagedAtomic readIndex_;
    // Set by the consumer's first read that found samples; clear() resets it.
    std::atomic<bool> primed_{false};
};

} // namespace velmora
