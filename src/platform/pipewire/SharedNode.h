#pragma once

#include "platform/pipewire/Stream.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <pipewire/filter.h>
#include <string>
#include <vector>

namespace velmora::pipewire {

// The one node of ours that captures and plays for every user that can share
// it: a filter with a mono float port per channel of each member, made when
// the first member joins and destroyed a while after the last leaves (see
// below). The server wakes each node of a client once per cycle, and that
// wake-up is most of what our audio costs, so taps, input and output graphs
// join here rather than each having a Stream. Each cycle runs every capture
// member, then every playback member: what is captured in a cycle is mixed
// in the same cycle.
//
// Only members at the graph's clock rate can join (the ports do not
// resample), and only members whose links we make ourselves (the session
// manager moves a stream to any free port of the node, not to ours).
//
// Joined and left on the main thread with the connection's lock held. The
// filter frees a removed port at once, so ports are added and removed, and
// the table the data thread reads is swapped, inside a call on the data
// loop, between two cycles.
//
// A link made to an application's port right after another link of that
// port went may never carry its samples: the server reuses the old link's
// slot on the port while it still tears it down (a source started again
// right after a stop stayed silent, and some players crashed). So a member
// that leaves only stops being processed: its links go kReuseDelay later,
// its ports as long after them, and an empty filter once nothing is left.
class SharedNode : public std::enable_shared_from_this<SharedNode> {
public:
    explicit SharedNode(std::shared_ptr<Connection> connection);
    ~SharedNode();
    SharedNode(const SharedNode&) = delete;
    SharedNode& operator=(const SharedNode&) = delete;

    // A member that gets `format.channels` ports named `role`<n>_<channel>
    // when it connects and hands `process` what a Stream of that format
    // would. Lock held.
    std::unique_ptr<Endpoint> join(const Stream::Format& format, const std::string& role,
                                   Stream::Process process);

private:
    class Member;
    struct Change;

    // What a member that left leaves behind.
    struct Retired {
        std::vector<void*> ports;
        std::shared_ptr<void> links;                 // null once dropped
        std::chrono::steady_clock::time_point since; // left, or links dropped
    };

    std::optional<QString> add(Member& member);
    void remove(Member& member, std::shared_ptr<void> links);
    void sweep(); // drops what a member left once it is old enough
    void destroyFilter();
    void apply(Change& change);
    void updateLatency();
    static int applyOnDataLoop(spa_loop*, bool, std::uint32_t, const void*, std::size_t,
                               void* data);
    static void onProcess(void* data, spa_io_position* position);
    static void onStateChanged(void* data, pw_filter_state old, pw_filter_state state,
                               const char* error);

    std::shared_ptr<Connection> connection_;
    pw_filter* filter_ = nullptr;
    spa_hook listener_{};
    std::optional<QString> error_;
    std::vector<Member*> members_; // in the order they joined
    std::uint32_t latency_ = 0;    // frames asked for, 0 before the filter is made
    std::uint32_t joins_ = 0;
    std::vector<Retired> retired_;
    QTimer sweeper_;

    // Data thread: replaced only between cycles.
    std::vector<Member*> captures_, playbacks_;
    std::atomic<std::uint32_t> applied_{0}; // changes the data thread has made
};

} // namespace velmora::pipewire
