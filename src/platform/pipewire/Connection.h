#pragma once

#include "platform/pipewire/Registry.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::pipewire {

// One connection to the PipeWire server, served by its own thread loop. The
// main thread calls into PipeWire only while holding the loop's lock (a Lock
// on the stack); events arrive on the loop thread with the lock held.
class Connection {
public:
    // Connects to the server the environment names; absent with the reason
    // when no server answers within `timeout` per round trip.
    static std::shared_ptr<Connection>
    open(QString& error, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    class Lock {
    public:
        explicit Lock(const Connection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    // With the lock held:
    bool connected() const { return connected_; }
    pw_core* core() const { return core_; }
    Registry& registry() const { return *registry_; }
    pw_loop* loop() const;
    // The loop of the real-time thread that runs our nodes' callbacks.
    pw_loop* dataLoop() const;
    // Releases the lock until `done()` holds, the connection is lost or the
    // time is up; true when `done()` held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Waits until the server has handled every request sent before.
    bool roundTrip(std::chrono::milliseconds timeout);
    // Asks the server to answer once it has handled every request sent
    // before, without waiting; answered() tells when it has.
    int sync();
    bool answered(int seq) const;
    // Wakes waiters; also done after every registry change.
    void signal();
    // Listeners run on the loop thread after every change of the registry and
    // on loss of the connection. Added and removed with the lock held.
    int addListener(std::function<void()> listener);
    void removeListener(int token);

private:
    Connection() = default;
    void changed();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    spa_hook loopHook_{};
    std::unique_ptr<Registry> registry_;
    std::map<int, std::function<void()>> listeners_;
    int nextToken_ = 1;
    bool connected_ = false;
    int lastDone_ = 0;
};

} // namespace velmora::pipewire
