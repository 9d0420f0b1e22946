/*
 * Opens a connection to the PipeWire server, keeps it running on a thread loop and lets callers
 * wait for the server's answers. The loop thread receives events, records them and signals; a
 * caller holding Lock sends requests and sleeps in waitUntil() until its condition holds.
 * lastDone_, connected_ and the listeners are the state both sides meet over, guarded by the
 * loop's lock. Wherever that lock changes hands, takeOver() follows getting it and handOver()
 * precedes giving it up.
 */
#include "platform/pipewire/Connection.h"

#include "platform/pipewire/HandOver.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spa/utils/result.h>

namespace velmora::pipewire {

namespace {

using namespace std::chrono_literals;

// Several connections may be opened, from different threads too, but the library is set up once
// per process.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// takeOver() comes after the lock is held, and the destructor undoes both in reverse, so the pair
// runs entirely under the lock.
Connection::Lock::Lock(const Connection& connection) : loop_(connection.loop_) {
    pw_thread_loop_lock(loop_);
    takeOver(loop_);
}

Connection::Lock::~Lock() {
    handOver(loop_);
    pw_thread_loop_unlock(loop_);
}

std::shared_ptr<Connection> Connection::open(QString& error, std::chrono::milliseconds timeout) {
    initOnce();
    // From here each early return leaves the cleanup to the destructor, which checks what had been
    // created.
    std::shared_ptr<Connection> c(new Connection());
    c->loop_ = pw_thread_loop_new("velmora-pipewire", nullptr);
    if (!c->loop_) {
        error = QStringLiteral("PipeWire thread loop unavailable");
        return nullptr;
    }
    // client-rt.conf: the data thread that runs our callbacks gets real-time
    // priority where the system grants it.
    c->context_ =
        pw_context_new(pw_thread_loop_get_loop(c->loop_),
                       pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    // The loop thread gives the lock up while it waits for events.
    static const spa_loop_control_hooks hooks = {
        .version = SPA_VERSION_LOOP_CONTROL_HOOKS,
        .before = [](void* loop) { handOver(loop); },
        .after = [](void* loop) { takeOver(loop); },
    };
    // Added before the thread starts, so that the loop's first wait already goes through the
    // hooks.
    pw_loop_add_hook(pw_thread_loop_get_loop(c->loop_), &c->loopHook_, &hooks, c->loop_);
    if (!c->context_ || pw_thread_loop_start(c->loop_) < 0) {
        error = QStringLiteral("PipeWire context unavailable");
        return nullptr;
    }

    // Declared after c, so on a return it is released before c can be destroyed. The destructor
    // stops the loop thread, which must not happen with the lock held.
    Lock lock(*c);
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, "Velmora", nullptr);
    c->core_ = pw_context_connect(c->context_, props, 0);
    if (!c->core_) {
        error = QStringLiteral("No PipeWire server (%1)")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    static const pw_core_events events = {
        .version = PW_VERSION_CORE_EVENTS,
        .info = nullptr,
        .done =
            [](void* data, std::uint32_t id, int seq) {
                auto* self = static_cast<Connection*>(data);
                if (id == PW_ID_CORE) {
                    self->lastDone_ = seq;
                    self->signal();
                }
            },
        .ping = nullptr,
        .error =
            [](void* data, std::uint32_t id, int /*seq*/, int res, const char* /*message*/) {
                auto* self = static_cast<Connection*>(data);
                // Errors on other objects are answers to single requests; only
                // a broken pipe on the core itself ends the connection.
                if (id == PW_ID_CORE && res == -EPIPE) {
                    self->connected_ = false;
                    self->changed();
                }
            },
        .remove_id = nullptr,
        .bound_id = nullptr,
        .add_mem = nullptr,
        .remove_mem = nullptr,
    };
    pw_core_add_listener(c->core_, &c->coreListener_, &events, c.get());
    c->connected_ = true;
    // A raw pointer, because a shared one held by the registry, which the connection owns, would
    // keep the connection alive for good.
    Connection* raw = c.get();
    c->registry_ = std::make_unique<Registry>(c->core_, [raw] { raw->changed(); });
    // Two round trips: the first brings every global, the second the info of
    // the objects bound on the way.
    if (!c->roundTrip(timeout) || !c->roundTrip(timeout)) {
        error = QStringLiteral("The PipeWire server does not answer");
        return nullptr;
    }
    return c;
}

// The order matters. The last round trip needs a running loop and the lock; the thread is then
// stopped with the lock released, since it needs the lock to finish. After that no callback can
// run on it, and the objects go in reverse order of creation: registry, core, context, loop.
Connection::~Connection() {
    if (core_) {
        // What was asked last (restoring a stream's routing, say) must reach
        // the server before we hang up.
        Lock lock(*this);
        // Waits a second at most, and not at all when the connection is already broken.
        roundTrip(1s);
    }
    if (loop_) {
        pw_thread_loop_stop(loop_);
        spa_hook_remove(&loopHook_);
    }
    registry_.reset();
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

pw_loop* Connection::loop() const {
    return pw_thread_loop_get_loop(loop_);
}

pw_loop* Connection::dataLoop() const {
    return pw_data_loop_get_loop(pw_context_get_data_loop(context_));
}

void Connection::signal() {
    pw_thread_loop_signal(loop_, false);
}

int Connection::addListener(std::function<void()> listener) {
    listeners_[nextToken_] = std::move(listener);
    // Hands out the number just used as the key, then moves on, so tokens are not reused after a
    // removal.
    return nextToken_++;
}

void Connection::removeListener(int token) {
    listeners_.erase(token);
}

void Connection::changed() {
    // The container is walked in place, so a listener must not remove itself from inside this
    // call.
    for (auto& [token, listener] : listeners_)
        listener();
    // Wakes the threads in waitUntil() as well, which then test their condition or notice that the
    // connection is gone.
    signal();
}

// Call with the lock held: the wait gives it up so that the loop thread can deliver events, and
// has it again on return. done() therefore runs under the lock.
bool Connection::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    timespec deadline;
    // An absolute time, so wake-ups for unrelated events do not prolong the wait.
    pw_thread_loop_get_time(loop_, &deadline, std::chrono::nanoseconds(timeout).count());
    while (!done()) {
        if (!connected_) return false;
        handOver(loop_);
        const int waited = pw_thread_loop_timed_wait_full(loop_, &deadline);
        takeOver(loop_);
        // Asked once more, because the answer may have arrived just as the time ran out.
        if (waited == -ETIMEDOUT) return done();
    }
    return true;
}

// The server handles requests in order, so an answer to this sync means the earlier ones have been
// processed.
bool Connection::roundTrip(std::chrono::milliseconds timeout) {
    if (!connected_) return false;
    const int seq = sync();
    return waitUntil([&] { return answered(seq); }, timeout);
}

int Connection::sync() {
    return pw_core_sync(core_, PW_ID_CORE, 0);
}

bool Connection::answered(int seq) const {
    // The macro strips the marker bits of an asynchronous result and leaves the sequence number. A
    // later answer counts too: with 7 done, a wait for 5 is over.
    return SPA_RESULT_ASYNC_SEQ(lastDone_) >= SPA_RESULT_ASYNC_SEQ(seq);
}

} // namespace velmora::pipewire
