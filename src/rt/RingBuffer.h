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
// right stay in place), but never drops what it returns. The first read that finds samples (after construction
// or clear()) keeps only what it returns, so however long the producer ran
// before the consumer, it adds at most one consumer block of delay. After
// that, a backlog that every read of a settle window left unread is dropped at
// the start of the read that ends the window: a capture that was late once
// goes back to its delay before, one that is often late keeps the block it
// needs, and the drift between a capture and an output on different clocks is
// absorbed window by window.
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
    // Samples read per settle window: 16384 frames, a third of a second at
    // 48 kHz, far longer than any capture block.
    static constexpr std::int64_t settleWindow = 32768;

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
    // The consumer's window rule; moves r and available past what it drops.
    void dropSustainedBacklog(std::int64_t& r, std::int64_t& available, std::int64_t count);

    const std::int64_t capacity_;
    // The bits of each float; two neighbours on a word boundary move as one
    // word.
    const std::unique_ptr<std::uint32_t[]> samples_;
    ManagedAtomic writeIndex_;
    ManagedAtomic readIndex_;
    // Set by the consumer's first read that found samples; clear() resets it.
    std::atomic<bool> primed_{false};
    // The consumer's alone: the least that a read of the current settle window
    // left unread (negative after an underrun), and the samples read in it.
    std::int64_t leastLeft_ = 0;
    std::int64_t windowRead_ = 0;
};

} // namespace velmora
