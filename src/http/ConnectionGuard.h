// Keeps slow clients from holding the HTTP server's connections. A connection
// waits for a request from when it opens and again after each answer; its
// request must arrive whole within the deadline of that wait, however it
// trickles, or the connection is closed. When an address, or the server, has
// more connections than its limit, the one of them that has waited longest for
// its request is closed to make room (the new one itself when every other is
// being answered), so that a client that sends its request at once is served.
// Connections are closed by shutting their sockets down; their own threads see
// it at once and end them. Free of the server library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ravo {

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        unsigned connections = 64;  // at once, in all
        unsigned perAddress = 16;   // at once, from one client address
        std::chrono::milliseconds deadline{10000};
    };
    struct Connection;

    explicit ConnectionGuard(Limits limits);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // A new connection on `socket`, waiting for its request; makes room for it.
    Connection* opened(int socket);
    // Its request is whole: no deadline while it is answered.
    void requestWhole(Connection* c);
    // Its answer is done: it waits for the next request.
    void answered(Connection* c);
    // Gone; called before its socket is closed.
    void closed(Connection* c);

private:
    void watch();
    void shut(Connection& c);  // under the lock
    // The connection among `from` (all when empty) that has waited longest.
    Connection* longestWaiting(const std::string* from);

    Limits limits_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Connection>> open_;
    std::thread watcher_;
};

}  // namespace ravo
