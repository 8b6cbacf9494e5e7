/*
 * Publishes MQTT messages through libmosquitto from one network thread of its own. publish queues
 * messages under the mutex and wakes that thread through a non-blocking pipe; run connects, polls
 * the socket and the pipe, moves queued messages into a bounded in-flight window, and onPublish
 * retires them as the broker acknowledges them. held_ counts queued plus in-flight messages, so
 * the queue limit and waitUntilDelivered cover both. When a connection is lost or refused, the
 * in-flight messages go back to the front of the queue and the thread retries with a doubling
 * delay. A retained "online" status is sent on each connect and "offline" is the will; stop
 * publishes "offline" and waits a bounded time for its acknowledgement.
 */
#include "mqtt/MqttPublisher.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace ravo {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

// The library is initialised once per process, by whichever publisher is constructed first.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The buffer is zeroed and one byte is held back, so the name stays terminated even when
// gethostname truncates it; the result looks like "ravo-myhost-1234".
std::string defaultClientId() {
    char host[64] = {};
    if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "host");
    return "ravo-" + std::string(host) + "-" + std::to_string(getpid());
}

// MOSQ_ERR_ERRNO means the reason is in errno, so this must run before any other call changes it.
std::string errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

// These errno values mean the peer or the network is gone, not that the operation should simply be
// tried again.
bool endsConnection(int error) {
    switch (error) {
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
        case EPIPE: return true;
        default: return false;
    }
}

}  // namespace

MqttPublisher::MqttPublisher(MqttPublisherSettings settings) : settings_(std::move(settings)) { initLibrary(); }

MqttPublisher::~MqttPublisher() {
    // The thread is stopped first so that it no longer polls or reads the pipe whose ends are
    // closed next.
    stop();
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

bool MqttPublisher::start() {
    // A second start is a no-op that reports success.
    if (thread_.joinable()) return true;
    int fds[2];
    if (pipe(fds) != 0) {
        setError(std::string("cannot make a pipe: ") + std::strerror(errno));
        return false;
    }
    // Non-blocking, so wake's write never blocks on a full pipe and drainWake's read loop ends
    // once the pipe is empty.
    for (const int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    stopRequested_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool MqttPublisher::publish(std::string topic, std::string payload, int qos, bool retain) {
    {
        const std::lock_guard lock(mutex_);
        // Because held_ also counts unacknowledged messages, with a queueLimit of 1000, 990 queued
        // plus 10 in flight already refuse the next message, which is then counted in dropped_.
        if (held_ >= settings_.queueLimit) {
            dropped_.fetch_add(1);
            return false;
        }
        queue_.push_back({std::move(topic), std::move(payload), qos, retain});
        ++held_;
    }
    wake();
    return true;
}

bool MqttPublisher::waitUntilDelivered(milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // held_ reaches zero only through acknowledgements in onPublish; the result is false when the
    // timeout passes first.
    return drained_.wait_for(lock, timeout, [this] { return held_ == 0; });
}

std::size_t MqttPublisher::backlog() const {
    const std::lock_guard lock(mutex_);
    return held_;
}

std::string MqttPublisher::lastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

void MqttPublisher::setError(const std::string& why) {
    const std::lock_guard lock(mutex_);
    lastError_ = why;
}

void MqttPublisher::stop(milliseconds offlineWait) {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        // This is reset before the flag is raised, so the thread never mistakes an earlier offline
        // acknowledgement for this one.
        offlineMid_ = -1;
        offlineAcked_ = false;
    }
    // The wait is stored before stopRequested_ is set, so the thread reads it only after it sees
    // the flag.
    stopDeadlineMs_ = offlineWait.count();
    stopRequested_ = true;
    wake();
    thread_.join();
}

void MqttPublisher::wake() {
    // One byte in the pipe is enough to wake the network thread; it clears the flag before it reads.
    if (wakeWrite_ >= 0 && !wakePending_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);
    }
}

void MqttPublisher::drainWake() {
    // The flag is cleared before reading, so a wake that arrives during the read writes a fresh
    // byte and is not lost.
    wakePending_ = false;
    char buffer[64];
    while (read(wakeRead_, buffer, sizeof buffer) > 0) {
    }
}

void MqttPublisher::waitForWake(milliseconds timeout) {
    pollfd fd{wakeRead_, POLLIN, 0};
    // A negative remaining time is clamped to zero, because poll would take a negative timeout as
    // waiting forever.
    if (poll(&fd, 1, static_cast<int>(std::max<milliseconds::rep>(timeout.count(), 0))) > 0) drainWake();
}

// Runs on the network thread from inside mosquitto_loop_read; a nonzero rc is the broker's CONNACK
// refusal, which run turns into a back-off.
void MqttPublisher::onConnect(mosquitto* client, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        p->setError(std::string("the broker refused the connection: ") + mosquitto_connack_string(rc));
        p->refused_ = true;
        return;
    }
    // Ahead of everything queued: the program is online.
    mosquitto_publish(client, nullptr, p->statusTopic().c_str(), sizeof kOnline - 1, kOnline, 1, true);
    p->connected_ = true;
}

void MqttPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    const std::lock_guard lock(p->mutex_);
    // Recognising the offline status's acknowledgement lets stop finish before its deadline.
    if (mid == p->offlineMid_) {
        p->offlineAcked_ = true;
        return;
    }
    // Acknowledgements come in order as a rule, so the entry is nearly always the first.
    const auto it =
        std::find_if(p->inFlight_.begin(), p->inFlight_.end(), [mid](const InFlight& f) { return f.mid == mid; });
    if (it == p->inFlight_.end()) return;  // the status message, or a message of an earlier connection
    p->inFlight_.erase(it);
    --p->held_;
    p->delivered_.fetch_add(1);
    if (p->held_ == 0) p->drained_.notify_all();
}

void MqttPublisher::onLog(mosquitto*, void* self, int level, const char* text) {
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed", after
    // "Error: host name verification failed." when the certificate is for another host
    if (level != MOSQ_LOG_ERR || !text) return;
    // The text after the last colon becomes the detail, for example "certificate verify failed".
    auto* p = static_cast<MqttPublisher*>(self);
    std::string_view line(text);
    if (line.find("host name verification failed") != std::string_view::npos) p->wrongHost_ = true;
    const size_t reason = line.rfind(':');
    if (line.find("OpenSSL") == std::string_view::npos || reason == std::string_view::npos) return;
    p->tlsDetail_ = std::string(line.substr(reason + 1));
}

// For example " (certificate verify failed: the certificate is not for host broker.local)", or
// empty when no OpenSSL error was logged.
std::string MqttPublisher::tlsWhy() const {
    if (tlsDetail_.empty()) return {};
    const std::string host = wrongHost_ ? ": the certificate is not for host " + settings_.url.host : "";
    return " (" + tlsDetail_ + host + ")";
}

bool MqttPublisher::openClient() {
    const std::string id = settings_.clientId.empty() ? defaultClientId() : settings_.clientId;
    // With a clean session the broker keeps nothing across reconnects, so unacknowledged messages
    // are resent from the queue; `this` reaches the static callbacks as their self pointer.
    client_ = mosquitto_new(id.c_str(), /*clean_session=*/true, this);
    if (!client_) {
        setError(std::string("cannot make an MQTT client: ") + std::strerror(errno));
        return false;
    }
    // These hold diagnostics for one connection attempt only.
    refused_ = false;
    tlsDetail_.clear();
    wrongHost_ = false;
    socketError_ = 0;
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_max_inflight_messages_set(client_, 0);  // the window is kept here
    mosquitto_connect_callback_set(client_, &MqttPublisher::onConnect);
    mosquitto_publish_callback_set(client_, &MqttPublisher::onPublish);
    const std::string status = statusTopic();
    // The broker publishes this retained "offline" status when the connection ends without a clean
    // disconnect.
    mosquitto_will_set(client_, status.c_str(), sizeof kOffline - 1, kOffline, 1, true);
    if (!settings_.url.user.empty())
        mosquitto_username_pw_set(client_, settings_.url.user.c_str(),
                                  settings_.password.empty() ? nullptr : settings_.password.c_str());
    if (settings_.url.tls) {
        // The broker's certificate must chain to the CA (the system's store when
        // none is named) and name the host; the library checks both.
        const MqttTls& t = settings_.tls;
        auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        mosquitto_log_callback_set(client_, &MqttPublisher::onLog);
        // When no CA file is named, the directory "/etc/ssl/certs" is used; the following calls
        // require peer verification and keep host-name checking on.
        int rc = mosquitto_tls_set(client_, orNull(t.caFile), t.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                                   orNull(t.certFile), orNull(t.keyFile), nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(client_, 1, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(client_, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            closeClient("cannot set up TLS: " + errorText(rc) + tlsWhy());
            return false;
        }
    }
    attempts_.fetch_add(1);
    // errno is cleared so that noteSocketError sees only what this connect leaves behind.
    errno = 0;
    const int rc =
        mosquitto_connect_async(client_, settings_.url.host.c_str(), settings_.url.port, settings_.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        closeClient("cannot connect to " + settings_.url.host + ":" + std::to_string(settings_.url.port) + ": " +
                    errorText(rc) + tlsWhy());
        return false;
    }
    noteSocketError();
    return true;
}

// A TCP failure in the TLS handshake reaches OpenSSL as a failed write or read,
// which libmosquitto takes for "try again" and retries on the dead socket without
// end; errno after its call still holds the failure, the first one is kept.
void MqttPublisher::noteSocketError() {
    if (socketError_ == 0 && endsConnection(errno)) socketError_ = errno;
}

std::string MqttPublisher::deadSocketWhy(int socket) const {
    int pending = 0;
    socklen_t size = sizeof pending;
    // The socket's pending error is used if there is one, then the first remembered errno, then a
    // generic text.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = 0;
    if (pending == 0) pending = socketError_;
    return pending ? std::strerror(pending) : "the connection was closed";
}

void MqttPublisher::closeClient(const std::string& why) {
    connected_ = false;
    if (client_) mosquitto_destroy(client_);  // drops libmosquitto's copies; ours are put back below
    client_ = nullptr;
    const std::lock_guard lock(mutex_);
    // When the broker refused the connection, the refusal message set in onConnect is kept.
    if (!why.empty() && !refused_) lastError_ = why;
    // Pushing to the front in reverse keeps the original order: in-flight A, B in front of queued
    // C gives A, B, C.
    for (auto it = inFlight_.rbegin(); it != inFlight_.rend(); ++it) queue_.push_front(std::move(it->message));
    inFlight_.clear();
}

int MqttPublisher::sendQueued() {
    for (;;) {
        MqttMessage m;
        {
            const std::lock_guard lock(mutex_);
            // Stops when the queue is empty or the window is full; later acknowledgements free
            // slots for the next pass.
            if (queue_.empty() || inFlight_.size() >= settings_.inFlightWindow) return MOSQ_ERR_SUCCESS;
            m = std::move(queue_.front());
            queue_.pop_front();
        }
        int mid = 0;
        const int rc = mosquitto_publish(client_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                         m.payload.data(), m.qos, m.retain);
        const std::lock_guard lock(mutex_);
        if (rc != MOSQ_ERR_SUCCESS) {
            // The failed message goes back to the front to keep the order, and the rc makes run
            // back off.
            queue_.push_front(std::move(m));
            return rc;
        }
        inFlight_.push_back({mid, std::move(m)});
    }
}

void MqttPublisher::run() {
    // retry doubles after each failure up to lastRetry (1 s with a 60 s cap gives 1, 2, 4 … 32,
    // 60) and resets to firstRetry once a connection is acknowledged.
    milliseconds retry = settings_.firstRetry;
    Clock::time_point nextAttempt = Clock::now();
    Clock::time_point stopDeadline{};
    bool stopping = false;
    const std::string where = settings_.url.host + ":" + std::to_string(settings_.url.port);

    auto backOff = [&](const std::string& why) {
        closeClient(why);
        nextAttempt = Clock::now() + retry;
        retry = std::min(retry * 2, settings_.lastRetry);
    };

    for (;;) {
        if (stopRequested_ && !stopping) {
            stopping = true;
            // Entered once; the deadline counts from when the thread first sees the request.
            stopDeadline = Clock::now() + milliseconds(stopDeadlineMs_.load());
            if (client_ && connected_) {
                int mid = 0;
                const std::string status = statusTopic();
                if (mosquitto_publish(client_, &mid, status.c_str(), sizeof kOffline - 1, kOffline, 1, true) ==
                    MOSQ_ERR_SUCCESS) {
                    const std::lock_guard lock(mutex_);
                    offlineMid_ = mid;
                }
            }
        }
        if (stopping) {
            bool acked;
            {
                const std::lock_guard lock(mutex_);
                acked = offlineAcked_ || offlineMid_ < 0;
            }
            // The thread ends when there is no connection, when the offline status was
            // acknowledged or never sent (offlineMid_ < 0), or when the deadline has passed.
            if (!client_ || !connected_ || acked || Clock::now() >= stopDeadline) {
                if (client_) {
                    mosquitto_disconnect(client_);
                    // The disconnect packet is only queued by the call above; one write pass tries
                    // to send it before the client is destroyed.
                    mosquitto_loop_write(client_, 1);
                }
                closeClient("");
                return;
            }
        }
        if (!client_) {
            const Clock::time_point now = Clock::now();
            if (now < nextAttempt) {
                // One extra millisecond covers the rounding down of duration_cast, so the thread
                // does not wake just before nextAttempt and spin.
                waitForWake(std::chrono::duration_cast<milliseconds>(nextAttempt - now) + milliseconds(1));
                continue;
            }
            // openClient has already destroyed its client and recorded the reason, so only the
            // delay is advanced here.
            if (!openClient()) {
                nextAttempt = Clock::now() + retry;
                retry = std::min(retry * 2, settings_.lastRetry);
                continue;
            }
        }

        const int socket = mosquitto_socket(client_);
        if (socket < 0) {
            backOff("lost the connection to " + where);
            continue;
        }
        // POLLOUT is requested only when the library has output pending; otherwise poll would
        // return at once on a writable socket.
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0},
                         {wakeRead_, POLLIN, 0}};
        // The shorter timeout while stopping checks the acknowledgement and the deadline often.
        const int timeout = stopping ? 50 : 1000;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            backOff(std::string("poll: ") + std::strerror(errno));
            continue;
        }
        if (fds[1].revents & POLLIN) drainWake();

        const bool wasConnected = connected_;
        int rc = MOSQ_ERR_SUCCESS;
        // Cleared so that noteSocketError records only a failure from this pass.
        errno = 0;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(client_, 64);
        if (!connected_) noteSocketError();
        if (rc == MOSQ_ERR_SUCCESS && (fds[0].revents & POLLOUT)) rc = mosquitto_loop_write(client_, 64);
        if (!connected_) noteSocketError();
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client_);
        // A refusal reported by onConnect during the read becomes an error here, which leads to a
        // back-off.
        if (rc == MOSQ_ERR_SUCCESS && refused_) rc = MOSQ_ERR_CONN_REFUSED;
        if (rc == MOSQ_ERR_SUCCESS && !connected_ && (fds[0].revents & (POLLHUP | POLLERR))) {
            // The socket is dead before the broker's answer, and the library did not say so (see noteSocketError()).
            backOff("cannot connect to " + where + ": " + deadSocketWhy(socket) + tlsWhy());
            continue;
        }
        // Nothing new is sent while stopping, so only the offline status is awaited.
        if (rc == MOSQ_ERR_SUCCESS && connected_ && !stopping) {
            if (!wasConnected) {
                retry = settings_.firstRetry;
                setError("");
            }
            rc = sendQueued();
            // Newly published messages are written now instead of waiting for the next poll.
            if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client_)) rc = mosquitto_loop_write(client_, 64);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // The wording depends on whether the broker had acknowledged this connection.
            const bool established = connected_;
            backOff((established ? "lost the connection to " : "cannot connect to ") + where + ": " + errorText(rc) +
                    tlsWhy());
        }
    }
}

}  // namespace ravo
