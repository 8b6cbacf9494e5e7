/*
 * Runs libmicrohttpd with one thread per connection on a socket bound here, and answers each GET
 * or HEAD through routeRequest and the body builders. Library callbacks feed the ConnectionGuard:
 * a connection is registered when it opens, marked whole once its headers are in, marked answered
 * when each request completes, and removed when the library drops it. Event-stream clients block
 * in EventRing::take on their own connection thread. With TLS, the certificate is supplied at each
 * handshake through a process-wide table keyed by listening family and port, so reloadCertificate
 * can switch it while the server runs.
 */
#include "http/HttpServer.h"

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "http/ConnectionGuard.h"
#include "http/HttpApi.h"
#include "http/HttpRouter.h"
#include "http/TlsCredentials.h"

namespace ravo {

namespace {

// GnuTLS asks for the certificate of each handshake without a pointer of ours;
// the server is found by the local port of the connection's socket.
std::mutex tlsLock;
// The value points at the server's certificate_ member, so a reload that changes certificate_ is
// seen by the next handshake.
std::map<std::pair<int, int>, const TlsCredentials**> tlsServers;  // (family, port): the server's current one

// Gives {-1, -1} when getsockname fails; any family other than IPv6 is read as IPv4.
std::pair<int, int> localPort(int fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return {-1, -1};
    if (a.ss_family == AF_INET6) return {AF_INET6, ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)};
    return {a.ss_family, ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port)};
}

int certificateFor(gnutls_session_t session, const gnutls_datum_t*, int, const gnutls_pk_algorithm_t*, int,
                   gnutls_pcert_st** chain, unsigned int* length, gnutls_privkey_t* key) {
    // in is the descriptor the session reads from, taken as the connection's socket.
    int in = -1, out = -1;
    gnutls_transport_get_int2(session, &in, &out);
    const std::pair<int, int> port = localPort(in);
    std::lock_guard<std::mutex> lock(tlsLock);
    auto found = tlsServers.find(port);
    // Should the socket not be told, the one server of the program is the one asked.
    if (found == tlsServers.end() && tlsServers.size() == 1) found = tlsServers.begin();
    // -1 refuses the handshake when no server, or no certificate, is registered.
    if (found == tlsServers.end() || !*found->second) return -1;
    // Read under tlsLock, so a reload that swaps certificate_ cannot interleave with it.
    const TlsCredentials& c = **found->second;
    *chain = static_cast<gnutls_pcert_st*>(c.chain());
    *length = c.chainLength();
    *key = static_cast<gnutls_privkey_t>(c.key());
    return 0;
}

}  // namespace

struct HttpServer::Impl {
    // One request: the target as sent (before the server library takes it apart).
    struct Request {
        // Kept from the URI-log callback, because the router parses the path, percent-escapes and
        // query from the raw target.
        std::string target;
        // False until the first call of access, which sees only the headers.
        bool seen = false;
    };

    // One event-stream client.
    struct Stream {
        HttpServer* server;
        std::uint64_t last = 0;  // the id of the last event sent
        bool resumed = false;    // came back with Last-Event-ID; not yet looked at
        // pending holds the text still to be sent, and offset how much of it has gone; events is
        // reused between takes.
        std::string pending;
        std::size_t offset = 0;
        std::vector<EventRing::Event> events;
    };

    // Runs before access, so each request's state starts with its raw target; access makes one
    // itself if this did not.
    static void* uriLog(void*, const char* uri, MHD_Connection*) { return new Request{uri ? uri : "", false}; }

    // Reads back the guard entry that the connection callback stored as the socket context; null
    // when the library gives no info.
    static ConnectionGuard::Connection* guarded(MHD_Connection* c) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<ConnectionGuard::Connection*>(info->socket_context) : nullptr;
    }

    // *context is the connection's socket context, which guarded reads back later; any code other
    // than STARTED is the connection's end.
    static void connection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code) {
        ConnectionGuard& guard = *static_cast<HttpServer*>(cls)->guard_;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
            if (info) *context = guard.opened(info->connect_fd);
        } else {
            guard.closed(static_cast<ConnectionGuard::Connection*>(*context));
            *context = nullptr;
        }
    }

    // Runs after each request: it frees the request state and restarts the guard's wait, so a
    // kept-alive connection gets a fresh deadline for its next request.
    static void completed(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        delete static_cast<Request*>(*state);
        *state = nullptr;
        static_cast<HttpServer*>(cls)->guard_->answered(guarded(c));
    }

    static MHD_Result answer(MHD_Connection* c, int status, const char* type, const std::string& body,
                             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
#if MHD_VERSION >= 0x00097701
        // Either branch copies the body, so the caller's string need not outlive the response.
        MHD_Response* r = MHD_create_response_from_buffer_copy(body.size(), body.data());
#else
        MHD_Response* r =
            MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
#endif
        // MHD_NO makes the library close the connection.
        if (!r) return MHD_NO;
        MHD_add_response_header(r, "Content-Type", type);
        MHD_add_response_header(r, "Cache-Control", "no-store");
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        for (const auto& [k, v] : headers) MHD_add_response_header(r, k.c_str(), v.c_str());
        // The queued response holds its own reference, so destroying ours here leaves it to be
        // freed once sent.
        const MHD_Result q = MHD_queue_response(c, static_cast<unsigned>(status), r);
        MHD_destroy_response(r);
        return q;
    }

    static MHD_Result text(MHD_Connection* c, int status, const std::string& line,
                           const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        return answer(c, status, "text/plain; charset=utf-8", line + "\n", headers);
    }

    static std::optional<std::string_view> header(MHD_Connection* c, const char* name) {
        const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
        if (!v) return std::nullopt;
        return std::string_view(v);
    }

    static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                             const char*, size_t* uploadSize, void** state) {
        HttpServer& server = *static_cast<HttpServer*>(cls);
        auto* request = static_cast<Request*>(*state);
        if (!request) {
            request = new Request{url ? url : "", false};
            *state = request;
        }
        const HttpServerSettings& s = server.settings_;
        if (!request->seen) {
            // The headers are in. A request refused here is answered at once and
            // its connection closed; any other is answered on the next call, once
            // the request is complete, so that the connection may be kept.
            request->seen = true;
            // The headers are done, so the guard's deadline stops here, before any refusal below.
            server.guard_->requestWhole(guarded(c));
            // Example: with maxHeaders set to 50, a 51st header field gets 431.
            if (MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr) > static_cast<int>(s.maxHeaders))
                return text(c, 431, "too many header fields");
            // A nonzero Content-Length or any Transfer-Encoding means a body, which no endpoint
            // takes.
            const auto length = header(c, "Content-Length");
            if ((length && *length != "0") || header(c, "Transfer-Encoding"))
                return text(c, 413, "requests here carry no body");
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            *uploadSize = 0;  // not reached: a body was refused above
            return MHD_YES;
        }

        const HttpRequest in{method, request->target, header(c, "Host"), header(c, "Authorization"),
                             header(c, "Last-Event-ID")};
        // The Host check is on only for a loopback address with no token set.
        const RouterSettings router{s.token.empty() && s.address.loopback(), s.token};
        const Route route = routeRequest(in, router);
        // A non-200 route is a refusal; its reason and any headers it carries, such as Allow or
        // WWW-Authenticate, go out as plain text.
        if (route.status != 200) return text(c, route.status, route.reason, route.headers);

        constexpr const char* kJson = "application/json; charset=utf-8";
        switch (route.endpoint) {
            case Endpoint::Health: return text(c, 200, "ok");
            case Endpoint::Page:
                // The asset's type goes through a std::string so it can be passed on as a
                // null-terminated string.
                return answer(c, 200, std::string(route.asset->type).c_str(), std::string(route.asset->body));
            case Endpoint::Status: return answer(c, 200, kJson, statusBody(*server.feed_.snapshot()));
            case Endpoint::Transmitters: return answer(c, 200, kJson, transmittersBody(*server.feed_.snapshot()));
            case Endpoint::Transmitter: {
                const std::string body = transmitterBody(*server.feed_.snapshot(), route.address);
                // An empty body means the snapshot holds no such transmitter.
                if (body.empty()) return text(c, 404, "transmitter " + std::to_string(route.address) + " is not held");
                return answer(c, 200, kJson, body);
            }
            case Endpoint::Readings: {
                std::string body, reason;
                int status = 200;
                // On failure, readingsBody chooses the status and reason given back.
                if (!readingsBody(s.historyPath, route.readings, s.readingsLimit, body, status, reason))
                    return text(c, status, reason);
                return answer(c, 200, "application/x-ndjson; charset=utf-8", body);
            }
            case Endpoint::Metrics:
                return answer(c, 200, "text/plain; version=0.0.4; charset=utf-8",
                              metricsBody(*server.feed_.snapshot()));
            case Endpoint::Events: return events(server, c, route);
            case Endpoint::None: break;
        }
        // Reached only for Endpoint::None.
        return text(c, 404, "no such path");
    }

    static MHD_Result events(HttpServer& server, MHD_Connection* c, const Route& route) {
        auto stream = std::make_unique<Stream>();
        stream->server = &server;
        EventRing& ring = server.feed_.events();
        const std::uint64_t newest = ring.newest();
        // Without Last-Event-ID only what comes from now on; with one, what came
        // after it (all that is held when the id is from before a restart).
        stream->last = route.lastEventId ? (*route.lastEventId > newest ? 0 : *route.lastEventId) : newest;
        // A fresh client gets last = newest, so the gap check in read cannot fire for it; an id
        // turned into 0 is left to the Behind case instead.
        stream->resumed = stream->last != 0;
        // Sent first: the client's reconnection delay in milliseconds.
        stream->pending = "retry: 3000\n\n";
        MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &Impl::read, stream.get(),
                                                            &Impl::freeStream);
        if (!r) return MHD_NO;
        // From here the response owns the stream, and freeStream deletes it when the response
        // ends.
        stream.release();
        MHD_add_response_header(r, "Content-Type", "text/event-stream; charset=utf-8");
        MHD_add_response_header(r, "Cache-Control", "no-store");
        MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
        // A stream connection gets its own inactivity timeout, since it stays open far longer than
        // one request.
        MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, server.settings_.streamTimeoutSeconds);
        const MHD_Result q = MHD_queue_response(c, MHD_HTTP_OK, r);
        MHD_destroy_response(r);
        return q;
    }

    static void freeStream(void* cls) { delete static_cast<Stream*>(cls); }

    // Waits for events on the connection's own thread; the decoding thread only
    // ever pushes to the ring.
    static ssize_t read(void* cls, uint64_t, char* buf, size_t max) {
        Stream& s = *static_cast<Stream*>(cls);
        if (s.offset == s.pending.size()) {
            s.pending.clear();
            s.offset = 0;
            EventRing& ring = s.server->feed_.events();
            // The oldest id the ring still holds. Example: capacity 1000 and newest 5000 give
            // 4001; before the ring fills, it is 1.
            const std::uint64_t held = ring.newest() >= ring.capacity() ? ring.newest() - ring.capacity() + 1 : 1;
            const bool resumed = s.resumed;
            s.resumed = false;
            // Example: resuming at last 3000 with held 4001 sends a note for events 3001 to 4000
            // and goes on from 4001.
            if (resumed && s.last + 1 < held) {
                // Reconnected after more than the ring holds: say what is missing, go on from the oldest.
                s.pending = ": events " + std::to_string(s.last + 1) + " to " + std::to_string(held - 1) +
                            " are no longer held\n\n";
                s.last = held - 1;
            } else {
                // Blocks for up to keepAlive for events after last, taking at most 256 at a time.
                switch (ring.take(s.last, 256, s.events, s.server->settings_.keepAlive)) {
                    case EventRing::Take::Events:
                        for (const EventRing::Event& e : s.events) {
                            s.pending += "id: " + std::to_string(e.id) + "\ndata: ";
                            s.pending += e.json;
                            s.pending += "\n\n";
                        }
                        // The next take goes on after the newest event sent.
                        s.last = s.events.back().id;
                        break;
                    // A comment line keeps the connection from idling out while no event comes.
                    case EventRing::Take::Timeout: s.pending = ": keep-alive\n\n"; break;
                    case EventRing::Take::Behind:
                        if (s.last == 0) {  // a new client asking for all: from the oldest held
                            s.last = held - 1;
                            s.pending = ": keep-alive\n\n";
                            break;
                        }
                        // Too slow to keep up: dropped; it may come back with Last-Event-ID.
                        ++s.server->dropped_;
                        // Ending with an error closes the client's connection.
                        return MHD_CONTENT_READER_END_WITH_ERROR;
                    // The ring was closed by stop, so the stream ends normally and its thread can
                    // finish.
                    case EventRing::Take::Closed: return MHD_CONTENT_READER_END_OF_STREAM;
                }
            }
        }
        // Sends at most max bytes; the rest stays in pending for the next call.
        const size_t n = std::min(max, s.pending.size() - s.offset);
        std::memcpy(buf, s.pending.data() + s.offset, n);
        s.offset += n;
        return static_cast<ssize_t>(n);
    }
};

HttpServer::HttpServer(HttpFeed& feed, HttpServerSettings settings) : feed_(feed), settings_(std::move(settings)) {}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url() const {
    const bool tls = !settings_.certPem.empty();
    // port_ is the bound port, so a request for port 0 shows the port the system chose.
    return std::string(tls ? "https://" : "http://") + settings_.address.text(port_) + "/";
}

bool HttpServer::start(std::string& error) {
    const HttpAddress& a = settings_.address;
    const bool tls = !settings_.certPem.empty();
    // TLS is refused up front when the library was built without it.
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        error = "--http-cert: this libmicrohttpd has no TLS";
        return false;
    }
    // The socket is bound here, so that a failure can be told with its reason.
    sockaddr_storage addr{};
    socklen_t length;
    if (a.ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<uint16_t>(a.port));
        if (inet_pton(AF_INET6, a.host.c_str(), &in6->sin6_addr) != 1) {
            error = "--http: '" + a.host + "' is not an address";
            return false;
        }
        length = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<uint16_t>(a.port));
        if (inet_pton(AF_INET, a.host.c_str(), &in4->sin_addr) != 1) {
            error = "--http: '" + a.host + "' is not an address";
            return false;
        }
        length = sizeof *in4;
    }
    // SOCK_CLOEXEC keeps the listening socket out of any process this one executes.
    socket_ = ::socket(a.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        error = std::string("--http: cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The IPv6 socket takes IPv6 only, so only the address given is listened on.
    if (a.ipv6) setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // Listen backlog of 64; on failure the socket is closed and socket_ reset, so nothing is left
    // open.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || ::listen(socket_, 64) != 0) {
        error = "--http: cannot listen on " + a.text(a.port) + ": " + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    // Read back from the bound socket, so port 0 yields the port the system chose.
    port_ = ntohs(a.ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    // A thread per connection is needed because each event stream blocks its connection's thread
    // in the ring.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
    if (a.ipv6) flags |= MHD_USE_IPv6;
    if (tls) flags |= MHD_USE_TLS;
    // One address is held below the total, so that another is still served.
    const unsigned connections = std::max(settings_.connections, 2u);
    // Example: connections 1 and perAddress 5 become 2 and 1; with 64 and 16 the library allows 96
    // in all and 32 per address.
    const unsigned perAddress = std::clamp(settings_.perAddress, 1u, connections - 1);
    // The library's own limits stand above the guard's: a connection the guard
    // closed counts with the library until its thread is done, and a new one
    // must reach the guard to have room made for it.
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_LISTEN_SOCKET, socket_, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, connections + 2 * perAddress, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, 2 * perAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, settings_.timeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(settings_.requestMemory), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::uriLog), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::connection), this},
    };
    if (tls) {
        // The certificate is handed over at each handshake, so that a new one can
        // be served without closing anything.
        std::unique_ptr<TlsCredentials> first = TlsCredentials::load(settings_.certPem, settings_.keyPem, error);
        if (!first) {
            error = "--http: cannot start the HTTPS server: " + error +
                    " (do --http-cert and --http-key hold a matching PEM certificate and key?)";
            ::close(socket_);
            socket_ = -1;
            return false;
        }
        std::lock_guard<std::mutex> lock(tlsLock);
        // The first certificate is installed and registered under tlsLock, so a handshake never
        // sees a half-made entry.
        certificate_ = first.get();
        certificates_.push_back(std::move(first));
        // Keyed by family and the bound port, which certificateFor reads back from each
        // connection's socket.
        tlsServers[{a.ipv6 ? AF_INET6 : AF_INET, port_}] = &certificate_;
        options.push_back({MHD_OPTION_HTTPS_CERT_CALLBACK, 0, reinterpret_cast<void*>(&certificateFor)});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // The guard exists before the daemon starts, since the library's callbacks use it at once.
    guard_ =
        std::make_unique<ConnectionGuard>(ConnectionGuard::Limits{connections, perAddress, settings_.requestDeadline});
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::access, this, MHD_OPTION_ARRAY, options.data(),
                               MHD_OPTION_END);
    if (!daemon_) {
        // Undoes the registration and the guard made above; daemon_ stays null, so stop will do
        // nothing.
        forgetCertificates();
        guard_.reset();
        socket_ = -1;  // left to the library, which may have closed it
        error = tls ? "--http: cannot start the HTTPS server (do --http-cert and --http-key hold a matching PEM "
                      "certificate and key?)"
                    : "--http: cannot start the HTTP server";
        return false;
    }
    socket_ = -1;  // the library's now: closed when it stops
    return true;
}

void HttpServer::stop() {
    // Does nothing when the server was never started or is already stopped, so the destructor can
    // always call it.
    if (!daemon_) return;
    // Closing the ring first ends streams blocked in take, so their threads can finish and
    // stopping the daemon, which waits for connection threads, can return.
    feed_.events().close();  // event streams end
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    // Released only after the daemon has stopped, since its callbacks use the guard until then.
    guard_.reset();
    forgetCertificates();
}

void HttpServer::forgetCertificates() {
    std::lock_guard<std::mutex> lock(tlsLock);
    // Removes only this server's entries; any other server's entries stay.
    for (auto i = tlsServers.begin(); i != tlsServers.end();)
        i = i->second == &certificate_ ? tlsServers.erase(i) : ++i;
    certificate_ = nullptr;
}

bool HttpServer::reloadCertificate(const std::string& certPem, const std::string& keyPem, std::string& error) {
    // Only a running server that was started with a certificate can swap it.
    if (!daemon_ || settings_.certPem.empty()) {
        error = "--http-cert: the server does not serve HTTPS";
        return false;
    }
    std::unique_ptr<TlsCredentials> next = TlsCredentials::load(certPem, keyPem, error);
    // On a failed load, the current certificate stays in use.
    if (!next) return false;
    std::lock_guard<std::mutex> lock(tlsLock);
    // Swapped under tlsLock, so handshakes after this get the new certificate; the replaced one is
    // not freed here but stays owned in certificates_.
    certificate_ = next.get();
    certificates_.push_back(std::move(next));
    return true;
}

}  // namespace ravo
