#include "rt/RingSetBox.h"

#include <thread>

namespace velmora {

// The reader counts itself in before it loads the list, and setRings swaps the
// list before it looks at the count (both sequentially consistent). So once
// setRings has seen the count at zero, any later reader loads the new list and
// none can still be using the old one.

RingSetBox::Snapshot::Snapshot(const RingSetBox& box) : readers_(box.readers_) {
    readers_.fetch_add(1, std::memory_order_seq_cst);
    rings_ = box.rings_.load(std::memory_order_seq_cst);
}

RingSetBox::Snapshot::~Snapshot() {
    readers_.fetch_sub(1, std::memory_order_release);
}

RingSetBox::RingSetBox() : rings_(new Rings) {}

RingSetBox::~RingSetBox() {
    delete rings_.load();
}

void RingSetBox::setRings(Rings rings) {
    const Rings* old = rings_.exchange(new Rings(std::move(rings)), std::memory_order_seq_cst);
    while (readers_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    delete old;
}

} // namespace velmora
