/*
 * Tracks each open HTTP connection under one mutex and enforces the limits. opened() makes room by
 * shutting the socket that has waited longest, requestWhole() and answered() stop and restart a
 * connection's wait, and a watcher thread shuts any connection whose wait passes the deadline. A
 * shut connection stays listed but uncounted until closed() removes it. The condition variable
 * wakes the watcher whenever a wait starts or the guard stops.
 */
#include "http/ConnectionGuard.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace ravo {

struct ConnectionGuard::Connection {
    int socket;
    // The port is left out of this, so every connection from one host compares equal.
    std::string address;  // the client's address, family and bytes
    bool waiting = true;  // for a request that has not arrived whole
    // When the current wait began; while waiting is true, the watcher shuts the connection at
    // since + deadline.
    Clock::time_point since;
    // Set once its socket is shut down; a shut connection is skipped by the counts, by the watcher
    // and by longestWaiting.
    bool shut = false;
};

namespace {

// Example: an IPv4 peer gives 5 bytes, the family byte and 4 address bytes. The result is empty
// when getpeername fails, and only the family byte for other families.
std::string peerOf(int socket) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {};
    const char* bytes = nullptr;
    std::size_t size = 0;
    if (a.ss_family == AF_INET) {
        bytes = reinterpret_cast<const char*>(&reinterpret_cast<sockaddr_in*>(&a)->sin_addr);
        size = sizeof(in_addr);
    } else if (a.ss_family == AF_INET6) {
        bytes = reinterpret_cast<const char*>(&reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr);
        size = sizeof(in6_addr);
    }
    return std::string(1, static_cast<char>(a.ss_family)) + std::string(bytes ? bytes : "", size);
}

}  // namespace

// watcher_ is the last member declared, so the thread starts only after the mutex, condition
// variable and list exist.
ConnectionGuard::ConnectionGuard(Limits limits) : limits_(limits), watcher_([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Set under the lock so the watcher cannot miss it between its check of stopping_ and its
        // wait.
        stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

ConnectionGuard::Connection* ConnectionGuard::opened(int socket) {
    auto made = std::make_unique<Connection>();
    made->socket = socket;
    made->address = peerOf(socket);
    made->since = Clock::now();
    Connection* c = made.get();
    std::lock_guard<std::mutex> lock(lock_);
    open_.push_back(std::move(made));
    // Example with perAddress 16: a 17th live connection from one address makes fromThere 17, so
    // one of them is shut and all drops by one before the total is checked.
    unsigned all = 0, fromThere = 0;
    for (const auto& o : open_) {
        if (o->shut) continue;
        ++all;
        fromThere += o->address == c->address;
    }
    if (fromThere > limits_.perAddress) {
        Connection* out = longestWaiting(&c->address);
        // When every other connection from there is being answered, the new one is the one shut.
        shut(out ? *out : *c);
        --all;
    }
    if (all > limits_.connections) {
        Connection* out = longestWaiting(nullptr);
        shut(out ? *out : *c);
    }
    // The new connection's deadline may now be the earliest, so the watcher recomputes when to
    // wake.
    changed_.notify_all();
    return c;
}

void ConnectionGuard::requestWhole(Connection* c) {
    if (!c) return;
    std::lock_guard<std::mutex> lock(lock_);
    c->waiting = false;
}

void ConnectionGuard::answered(Connection* c) {
    if (!c) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        c->waiting = true;
        c->since = Clock::now();
    }
    changed_.notify_all();
}

void ConnectionGuard::closed(Connection* c) {
    if (!c) return;
    std::lock_guard<std::mutex> lock(lock_);
    open_.erase(std::find_if(open_.begin(), open_.end(), [c](const auto& o) { return o.get() == c; }));
}

void ConnectionGuard::shut(Connection& c) {
    ::shutdown(c.socket, SHUT_RDWR);
    c.shut = true;
}

ConnectionGuard::Connection* ConnectionGuard::longestWaiting(const std::string* from) {
    Connection* out = nullptr;
    for (const auto& o : open_)
        if (o->waiting && !o->shut && (!from || o->address == *from) && (!out || o->since < out->since)) out = o.get();
    return out;
}

void ConnectionGuard::watch() {
    std::unique_lock<std::mutex> lock(lock_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (const auto& o : open_) {
            if (!o->waiting || o->shut) continue;
            const Clock::time_point due = o->since + limits_.deadline;
            if (due <= now) shut(*o);
            else next = std::min(next, due);
        }
        if (next == Clock::time_point::max()) changed_.wait(lock);
        else changed_.wait_until(lock, next);
    }
}

}  // namespace ravo
