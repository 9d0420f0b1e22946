#pragma once

#include "rt/RingBuffer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace velmora {

// The list of rings that one output sums. The main thread replaces the whole
// list; the output's render callback takes a snapshot for one block:
//
//     for (const auto& ring : box.snapshot()) ring->read(block, count);
//
// Guarantee for the reader: taking, using and dropping a snapshot never
// allocates, frees, locks or waits, and the snapshot's list and rings stay
// alive until it is dropped. The reader never holds the last reference to
// anything: a replaced list (and with it any ring no longer listed) is freed by
// setRings on the main thread, which first waits until no snapshot is held.
// Snapshots last one block, so that wait is short; never call setRings while
// holding a snapshot on the same thread.
class RingSetBox {
public:
    using Rings = std::vector<std::shared_ptr<RingBuffer>>;

    class Snapshot {
    public:
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        Rings::const_iterator begin() const { return rings_->begin(); }
        Rings::const_iterator end() const { return rings_->end(); }
        std::size_t size() const { return rings_->size(); }
        bool empty() const { return rings_->empty(); }
        RingBuffer& operator[](std::size_t i) const { return *(*rings_)[i]; }

    private:
        friend class RingSetBox;
        explicit Snapshot(const RingSetBox& box);

        std::atomic<int>& readers_;
        const Rings* rings_;
    };

    RingSetBox();
    // No snapshot may outlive the box.
    ~RingSetBox();
    RingSetBox(const RingSetBox&) = delete;
    RingSetBox& operator=(const RingSetBox&) = delete;

    // Reader side (real-time safe).
    Snapshot snapshot() const { return Snapshot(*this); }

    // Main thread: replaces the whole list and frees the previous one once no
    // snapshot can still see it.
    void setRings(Rings rings);

private:
    // Lists are immutable once published.
    std::atomic<const Rings*> rings_;
    mutable std::atomic<int> readers_{0};
};

} // namespace velmora
