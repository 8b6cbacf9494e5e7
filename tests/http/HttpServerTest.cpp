// The HTTP server on 127.0.0.1 and a free port, asked with libcurl and with raw
// sockets: the API over a decoded capture against the JSON lines of the same run,
// the refusals, the limits, the event stream resuming, and a real Prometheus.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "capture/Replay.h"
#include "history/HistoryStore.h"
#include "history/HistoryTime.h"
#include "http/HttpFeed.h"
#include "http/HttpServer.h"
#include "session/HistoryOutput.h"
#include "session/HttpOutput.h"
#include "session/Session.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::string_literals;

struct Reply {
    long status = 0;
    std::string body, headers;
};

size_t append(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

Reply fetch(const std::string& url, const std::vector<std::string>& headers = {}, const char* method = nullptr) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    if (method && std::string(method) == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    else if (method) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(c);
    return r;
}

// A connection to the server on 127.0.0.1, from another loopback address when
// given (Linux answers every 127.x.x.x address).
int connectTo(int port, const char* from = nullptr) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(s);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    timeval tv{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return s;
}

// What the server sends until it closes the connection, or `within` is over.
std::string readAll(int s, std::chrono::milliseconds within = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + within;
    std::string out;
    char buf[1 << 16];
    for (ssize_t n; std::chrono::steady_clock::now() < end && (n = ::recv(s, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

std::string exchange(int port, const std::string& request, const char* from = nullptr) {
    const int s = connectTo(port, from);
    if (s < 0) return {};
    (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out = readAll(s);
    ::close(s);
    return out;
}

// The samples of a metric: labels text -> value.
std::map<std::string, double> samples(const std::string& metrics, const std::string& name) {
    std::map<std::string, double> out;
    std::istringstream in(metrics);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name, 0) != 0 ||
            (line.size() > name.size() && line[name.size()] != '{' && line[name.size()] != ' '))
            continue;
        const size_t space = line.rfind(' ');
        out[line.substr(name.size(), space - name.size())] = std::stod(line.substr(space + 1));
    }
    return out;
}

constexpr FieldDecl kTemperature{"temperature_1_C",
                                 "\xC2\xB0"
                                 "C",
                                 "Temperature 1", FieldKind::Number};

Reading temperatureReading(std::int32_t address, double t, int second) {
    Reading r;
    r.time = LocalTime{2026, 12, 9, 14, 0, second % 60, 0};
    r.type = 0x82;
    r.family = "temperature";
    r.address = address;
    r.set(kTemperature, t);
    return r;
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/ravo-http-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    // A server of its own over a feed the test fills, as the decoding thread would.
    void serve(HttpServerSettings s = {}, std::size_t events = HttpFeed::kDefaultEvents) {
        feed = std::make_unique<HttpFeed>(registry, events);
        s.address.host = "127.0.0.1";
        server = std::make_unique<HttpServer>(*feed, s);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        base = "http://127.0.0.1:" + std::to_string(server->port());
    }
    void decode(const Reading& r) {
        registry.reading(r);
        feed->reading(r);
    }

    fs::path dir;
    TransmitterRegistry registry{100};
    std::unique_ptr<HttpFeed> feed;
    std::unique_ptr<HttpServer> server;
    std::string base;
};

TEST_F(HttpServerTest, ServesTheApiOfADecodedCapture) {
    SessionOptions o;
    o.program = "ravo-test";
    o.values.set("silence-after", "auto");
    o.values.set("json-file", (dir / "lines.jsonl").string());
    o.values.set("history", (dir / "history.sqlite").string());
    o.values.set("http", "0");
    ReplayClock clock;
    Session session(clock, o);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    ASSERT_TRUE(session.output<HttpOutput>());
    std::ifstream capture(std::string(RAVO_SOURCE_DIR) + "/tests/data/registry/summary/capture.txt");
    ASSERT_FALSE(replayCapture(capture, session.receiver(), clock, [&] { session.registry()->check(clock.now()); }));
    session.finishInput();
    session.afterTick();
    session.output<HistoryOutput>()->store()->sync();
    base = "http://127.0.0.1:" + std::to_string(session.output<HttpOutput>()->server()->port());

    // What the JSON lines of the same run say: each transmitter's last reading
    // with fields, and the counts.
    std::map<std::int32_t, json> last;
    std::map<std::int32_t, int> perAddress;
    int readings = 0, badFrames = 0;
    std::ifstream lines(o.values.value("json-file"));
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.contains("event")) {
            badFrames += j["event"] == "bad_frame";
            continue;
        }
        ++readings;
        ++perAddress[j["address"].get<std::int32_t>()];
        last[j["address"].get<std::int32_t>()] = j;
    }
    ASSERT_EQ(last.size(), 3u);

    const Reply all = fetch(base + "/api/transmitters");
    ASSERT_EQ(all.status, 200) << all.body;
    EXPECT_NE(all.headers.find("application/json"), std::string::npos);
    const json transmitters = json::parse(all.body);
    ASSERT_EQ(transmitters.size(), 3u);
    std::uint64_t repeats = 0;
    for (const json& t : transmitters) {
        const std::int32_t address = t["address"];
        SCOPED_TRACE(address);
        ASSERT_TRUE(last.count(address));
        const json& reading = last[address];
        EXPECT_EQ(t["family"], reading["family"]);
        EXPECT_EQ(t["readings"], perAddress[address]);
        repeats += t["repeats"].get<std::uint64_t>();
        EXPECT_EQ(t["fields_time"], reading["time"]);
        ASSERT_FALSE(t["fields"].empty());
        for (const auto& [name, field] : t["fields"].items()) {
            EXPECT_EQ(field["value"], reading[name]) << name;
            EXPECT_TRUE(field.contains("unit") && field.contains("label")) << name;
        }
        const Reply one = fetch(base + "/api/transmitters/" + std::to_string(address));
        ASSERT_EQ(one.status, 200);
        EXPECT_EQ(json::parse(one.body), t);
    }
    EXPECT_GT(repeats, 0u);
    EXPECT_EQ(json::parse(fetch(base + "/api/transmitters/1234").body)["fields"]["temperature_1_C"]["unit"],
              "\xC2\xB0"
              "C");
    EXPECT_EQ(fetch(base + "/api/transmitters/4242").status, 404);

    // The state around the receiver, with the counts the JSON lines give.
    const json status = json::parse(fetch(base + "/api/status").body);
    EXPECT_EQ(status["readings"], readings);
    EXPECT_EQ(status["bad_frames"], badFrames);
    EXPECT_EQ(status["transmitters"], 3);
    EXPECT_TRUE(status["connected"].is_null()) << "a capture has no device";
    EXPECT_EQ(status["history"], true);
    // The page and what it loads come from the program itself.
    const Reply page = fetch(base + "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers.find("text/html"), std::string::npos);
    for (const char* asset : {"/page.js", "/page.css", "/dygraph.min.js", "/dygraph.css", "/licences.txt"})
        EXPECT_EQ(fetch(base + asset).status, 200) << asset;

    const Reply metrics = fetch(base + "/metrics");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.headers.find("text/plain; version=0.0.4"), std::string::npos);
    EXPECT_EQ(samples(metrics.body, "ravo_readings_total")[""], readings);
    EXPECT_EQ(samples(metrics.body, "ravo_bad_frames_total")[""], badFrames);
    EXPECT_EQ(samples(metrics.body, "ravo_repeats_total")[""], repeats);
    EXPECT_EQ(samples(metrics.body, "ravo_frames_total")[""], readings + badFrames + repeats);
    const auto seen = samples(metrics.body, "ravo_transmitter_last_seen_timestamp_seconds");
    ASSERT_EQ(seen.size(), 3u);
    for (const json& t : transmitters) {
        const std::string labels = "{address=\"" + std::to_string(t["address"].get<int>()) + "\",family=\"" +
                                   t["family"].get<std::string>() + "\"}";
        std::string why;
        const auto ms = parseUserTime(t["last_heard"].get<std::string>(), why);
        ASSERT_TRUE(ms) << why;
        EXPECT_EQ(seen.at(labels), *ms / 1000.0) << labels;
    }
    // Fields in base units: the humidity's per cent as a ratio.
    const auto humidity = samples(metrics.body, "ravo_humidity_ratio");
    ASSERT_EQ(humidity.size(), 1u);
    EXPECT_NEAR(humidity.begin()->second, last[77]["humidity_pct"].get<double>() / 100, 1e-12);
    EXPECT_EQ(samples(metrics.body, "ravo_temperature_1_celsius").at("{address=\"1234\",family=\"temperature\"}"),
              last[1234]["temperature_1_C"].get<double>());
    EXPECT_EQ(samples(metrics.body, "ravo_count_total").size(), 1u);
    // One HELP and TYPE per metric, and no sample carries a timestamp.
    std::istringstream in(metrics.body);
    std::set<std::string> typed;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# TYPE ", 0) == 0) {
            EXPECT_TRUE(typed.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
        } else if (line[0] != '#') {
            EXPECT_EQ(line.find(' '), line.rfind(' ')) << line;
        }
    }

    // The history, as `ravo-cli history readings --json` gives it.
    const Reply stored = fetch(base + "/api/readings?address=1234");
    ASSERT_EQ(stored.status, 200) << stored.body;
    int rows = 0;
    std::istringstream storedLines(stored.body);
    for (std::string line; std::getline(storedLines, line); ++rows)
        EXPECT_TRUE(json::parse(line).contains("temperature_1_C")) << line;
    EXPECT_EQ(rows, perAddress[1234]);
    const Reply every = fetch(base + "/api/readings?address=1234&field=temperature_1_C&every=3600");
    ASSERT_EQ(every.status, 200) << every.body;
    EXPECT_EQ(json::parse(every.body)["count"], perAddress[1234]);
    EXPECT_EQ(fetch(base + "/api/readings?address=1234&field=nope").status, 400);

    // Methods, hosts, unknown paths; HEAD without a body.
    const Reply post = fetch(base + "/metrics", {}, "POST");
    EXPECT_EQ(post.status, 405);
    EXPECT_NE(post.headers.find("Allow: GET, HEAD"), std::string::npos);
    const Reply head = fetch(base + "/metrics", {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(fetch(base + "/metrics", {"Host: rebound.example:8080"}).status, 403);
    EXPECT_EQ(fetch(base + "/api/transmitters", {"Host: localhost:1"}).status, 200);
    EXPECT_EQ(fetch(base + "/nothing").status, 404);
    EXPECT_EQ(fetch(base + "/healthz").body, "ok\n");
    ASSERT_TRUE(session.stop(error)) << error;
    EXPECT_EQ(fetch(base + "/healthz").status, 0);  // stopped with the session
}

TEST_F(HttpServerTest, ReadingsWithoutAHistoryAndStartRefusals) {
    serve();
    const Reply r = fetch(base + "/api/readings?address=1");
    EXPECT_EQ(r.status, 404);
    EXPECT_NE(r.body.find("--history"), std::string::npos);

    // Reachable from elsewhere without a token, and a port taken: refused with a reason.
    struct Case {
        std::string listen;
        const char* reason;
    };
    for (const Case& c : {Case{"0.0.0.0:0", "needs --http-token-file"},
                          Case{std::to_string(server->port()), "cannot listen on 127.0.0.1:"}}) {
        SessionOptions o;
        o.program = "ravo-test";
        o.values.set("http", c.listen);
        ReplayClock clock;
        Session session(clock, o);
        std::string error;
        EXPECT_FALSE(session.start(error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(HttpServerTest, TokenWhenBoundWithOne) {
    HttpServerSettings s;
    s.token = "s3cret";
    serve(s);
    struct Case {
        const char* path;
        std::vector<std::string> headers;
        long status;
    };
    const Case cases[] = {
        {"/metrics", {}, 401},
        {"/api/events", {}, 401},
        {"/api/transmitters", {"Authorization: Bearer wrong"}, 401},
        {"/api/transmitters", {"Authorization: Bearer s3cret"}, 200},
        {"/metrics", {"Authorization: Basic cHJvbWV0aGV1czpzM2NyZXQ="}, 200},  // prometheus:s3cret
        {"/metrics", {"Authorization: Basic cHJvbWV0aGV1czpzM2NyZXQ"}, 401},
        {"/healthz", {}, 200},
        {"/metrics", {"Host: rebound.example", "Authorization: Bearer s3cret"}, 200},  // the token is the guard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.headers.empty() ? std::string() : " " + c.headers.back()));
        const Reply r = fetch(base + c.path, c.headers);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.headers.find("WWW-Authenticate: Basic realm=\"ravo\"") != std::string::npos, c.status == 401);
    }
}

TEST_F(HttpServerTest, OversizedRequestsAndTooManyClientsAreRefusedWhileDecodingGoesOn) {
    HttpServerSettings s;
    s.perAddress = 4;
    s.timeoutSeconds = 2;
    serve(s);
    const auto statusOf = [](const std::string& reply) { return reply.substr(0, reply.find('\r')); };
    const std::string big =
        "GET /healthz HTTP/1.1\r\nHost: localhost\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n";
    const std::string bigStatus = statusOf(exchange(server->port(), big));
    EXPECT_NE(bigStatus.find(" 4"), std::string::npos) << bigStatus;
    std::string many = "GET /healthz HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    for (int i = 0; i < 70; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(statusOf(exchange(server->port(), many + "\r\n")).substr(0, 12), "HTTP/1.1 431");
    const std::string body = "GET /healthz HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nhello";
    EXPECT_EQ(statusOf(exchange(server->port(), body)).substr(0, 12), "HTTP/1.1 413");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // those connections are gone

    // Idle clients past the limit from one address are closed at once.
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) idle.push_back(connectTo(server->port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int closed = 0;
    for (int fd : idle) {
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        closed += ::recv(fd, &c, 1, 0) == 0;
    }
    EXPECT_EQ(closed, 12 - 4);
    // Meanwhile decoding goes on: readings are taken and published as ever.
    for (int i = 0; i < 20000; ++i) decode(temperatureReading(1000 + i % 50, 20.0 + i % 7, i));
    feed->publish();
    for (int fd : idle) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Reply m = fetch(base + "/metrics");
    ASSERT_EQ(m.status, 200);
    EXPECT_EQ(samples(m.body, "ravo_readings_total")[""], 20000);
    EXPECT_EQ(samples(m.body, "ravo_transmitter_last_seen_timestamp_seconds").size(), 50u);
}

// Clients that begin a request and never finish it, from one address and from
// several: an address holds at most its share of the connections, and the
// connection that has waited longest for its request makes room for a new one,
// so that a client that asks at once is served, from another address and from
// the same. (Headers come before the token is looked at.)
TEST_F(HttpServerTest, UnfinishedRequestsLeaveRoomForOthers) {
    HttpServerSettings s;
    s.connections = 8;
    s.perAddress = 3;
    s.token = "0123456789abcdef";
    serve(s);
    const int port = server->port();
    std::vector<int> unfinished;
    const auto begin = [&](const char* from, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = connectTo(port, from);
            ASSERT_GE(fd, 0) << from;
            const std::string part = "GET /api/status HTTP/1.1\r\nHost: localhost\r\n";
            (void)::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
            unfinished.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // those made room for are gone
    };
    const auto asked = [&](const char* from) {
        const std::string reply =
            exchange(port,
                     "GET /api/status HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer 0123456789abcdef\r\n"
                     "Connection: close\r\n\r\n",
                     from);
        return reply.substr(0, reply.find('\r'));
    };

    begin("127.0.0.1", 20);
    int open = 0;
    for (int fd : unfinished) {
        timeval tv{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        open += ::recv(fd, &c, 1, 0) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    EXPECT_EQ(open, 3);  // the address's share, no fewer
    EXPECT_EQ(asked("127.0.0.1"), "HTTP/1.1 200 OK");
    // The rest of the server's connections, from other addresses.
    begin("127.0.0.3", 3);
    begin("127.0.0.4", 2);
    EXPECT_EQ(asked("127.0.0.2"), "HTTP/1.1 200 OK");
    EXPECT_EQ(asked("127.0.0.3"), "HTTP/1.1 200 OK");
    for (int fd : unfinished) ::close(fd);
}

// A request must arrive whole by a deadline from when its connection waits for
// it (opened, or its last answer sent), however it trickles: a byte at a time
// restarts the idle time-out but not the deadline. Connections being answered,
// event streams included, and kept ones that ask again and again are not
// closed by it.
TEST_F(HttpServerTest, ARequestMustArriveWholeByItsDeadline) {
    HttpServerSettings s;
    s.requestDeadline = std::chrono::milliseconds(1000);
    s.keepAlive = std::chrono::milliseconds(100);
    serve(s);
    const int port = server->port();
    // Whether /healthz is answered on the connection.
    const auto healthy = [](int fd) {
        const std::string health = "GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n";
        (void)::send(fd, health.data(), health.size(), MSG_NOSIGNAL);
        std::string reply;
        char buf[4096];
        for (ssize_t n; reply.find("\r\n\r\nok\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
            reply.append(buf, static_cast<size_t>(n));
        return reply.rfind("HTTP/1.1 200 OK", 0) == 0 && reply.find("\r\n\r\nok\n") != std::string::npos;
    };
    // Trickling from the start, and after an answer on a kept connection.
    const int trickles[] = {connectTo(port), connectTo(port)};
    const int kept = connectTo(port), stream = connectTo(port);
    ASSERT_TRUE(trickles[0] >= 0 && trickles[1] >= 0 && kept >= 0 && stream >= 0);
    ASSERT_TRUE(healthy(trickles[1]));
    const std::string events = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    (void)::send(stream, events.data(), events.size(), MSG_NOSIGNAL);
    const std::string trickled = "GET /healthz HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
    bool closed[] = {false, false};
    bool streamClosed = false;
    int asked = 0, answered = 0;
    std::string streamed, streamedLate;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0;; ++sent) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if ((closed[0] && closed[1] && elapsed > 3 * s.requestDeadline) || elapsed > std::chrono::seconds(30)) break;
        char buf[4096];
        for (int i : {0, 1}) {
            if (closed[i]) continue;
            const char c = sent < trickled.size() ? trickled[sent] : 'a';
            const ssize_t got = ::recv(trickles[i], buf, sizeof buf, MSG_DONTWAIT);
            closed[i] = ::send(trickles[i], &c, 1, MSG_NOSIGNAL) != 1 || got == 0 ||
                        (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        ++asked;
        answered += healthy(kept);
        for (ssize_t n; !streamClosed && (n = ::recv(stream, buf, sizeof buf, MSG_DONTWAIT)) != 0;) {
            if (n < 0) {
                streamClosed = errno != EAGAIN && errno != EWOULDBLOCK;
                break;
            }
            (elapsed > 2 * s.requestDeadline ? streamedLate : streamed).append(buf, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed[0]) << "a request trickling in for 30 s was still taken";
    EXPECT_TRUE(closed[1]) << "a second request trickling in for 30 s was still taken";
    EXPECT_EQ(answered, asked);
    EXPECT_NE(streamed.find("text/event-stream"), std::string::npos);
    EXPECT_NE(streamedLate.find(": keep-alive"), std::string::npos);
    EXPECT_FALSE(streamClosed);
    for (int fd : {trickles[0], trickles[1], kept, stream}) ::close(fd);
}

TEST_F(HttpServerTest, EventsResumeFromLastEventId) {
    HttpServerSettings s;
    s.keepAlive = std::chrono::milliseconds(200);
    serve(s, 10);
    for (int i = 0; i < 25; ++i) decode(temperatureReading(500 + i, 20.0, i));
    // What a stream sends in its first second.
    const auto stream = [&](const std::string& lastEventId) {
        const int fd = connectTo(server->port());
        timeval tv{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const std::string request = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n" +
                                    (lastEventId.empty() ? "" : "Last-Event-ID: " + lastEventId + "\r\n") + "\r\n";
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string text = readAll(fd, std::chrono::seconds(1));
        ::close(fd);
        return text;
    };
    const auto ids = [](const std::string& text) {
        std::vector<int> out;
        for (size_t at = text.find("\nid: "); at != std::string::npos; at = text.find("\nid: ", at + 1))
            out.push_back(std::stoi(text.substr(at + 5)));
        return out;
    };
    const std::string resumed = stream("20");
    EXPECT_NE(resumed.find("text/event-stream"), std::string::npos);
    EXPECT_EQ(ids(resumed), (std::vector<int>{21, 22, 23, 24, 25}));
    EXPECT_NE(resumed.find("\"address\":524"), std::string::npos);  // the reading of event 25
    EXPECT_NE(resumed.find(": keep-alive"), std::string::npos);
    // Gone from the ring: said so, then the oldest held.
    const std::string late = stream("3");
    EXPECT_NE(late.find("events 4 to 15 are no longer held"), std::string::npos) << late;
    EXPECT_EQ(ids(late), (std::vector<int>{16, 17, 18, 19, 20, 21, 22, 23, 24, 25}));
    EXPECT_TRUE(ids(stream("")).empty());  // a new client gets what comes from now on

    // A client that stops reading falls behind and is dropped; decoding never waits.
    const int slow = connectTo(server->port());
    const std::string request = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    (void)::send(slow, request.data(), request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Reading r = temperatureReading(9, 20.0, 0);
    r.line = std::string(20000, 'x');
    // 40 MB: far more than the sockets' buffers take while the client does not read.
    for (int i = 0; i < 2000; ++i) decode(r);
    const std::string got = readAll(slow, std::chrono::seconds(20));
    char c;
    EXPECT_EQ(::recv(slow, &c, 1, MSG_DONTWAIT), 0);  // closed by the server
    ::close(slow);
    EXPECT_LT(ids(got).size(), 2000u);
    EXPECT_GE(server->droppedClients(), 1u);
}

TEST_F(HttpServerTest, HttpsWithACertificate) {
    const std::string openssl = "/usr/bin/openssl";
    if (access(openssl.c_str(), X_OK) != 0) GTEST_SKIP() << "openssl is not installed (to make a certificate)";
    const std::string make = openssl + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1" +
                             " -addext subjectAltName=IP:127.0.0.1 -keyout " + (dir / "key.pem").string() + " -out " +
                             (dir / "cert.pem").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    HttpServerSettings s;
    s.certPem = slurp(dir / "cert.pem");
    s.keyPem = slurp(dir / "key.pem");
    serve(s);
    EXPECT_EQ(server->url(), "https://127.0.0.1:" + std::to_string(server->port()) + "/");
    const auto get = [&](const std::string& url) {
        std::string body;
        long status = 0;
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, (dir / "cert.pem").c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
        if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        return std::make_pair(status, body);
    };
    EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(server->port()) + "/healthz"), std::make_pair(200L, "ok\n"s));
    EXPECT_EQ(get(base + "/healthz").first, 0);  // plain HTTP is not answered

    // A key that does not go with the certificate: refused at start.
    HttpServerSettings bad = s;
    bad.address.host = "127.0.0.1";
    bad.keyPem = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    HttpServer other(*feed, bad);
    std::string error;
    EXPECT_FALSE(other.start(error));
    EXPECT_NE(error.find("--http-cert and --http-key"), std::string::npos) << error;
}

// A new certificate and key handed to a running server: new connections get it,
// a pair that does not belong together or is no PEM is refused and changes nothing.
TEST_F(HttpServerTest, HttpsCertificateReloaded) {
    const std::string openssl = "/usr/bin/openssl";
    if (access(openssl.c_str(), X_OK) != 0) GTEST_SKIP() << "openssl is not installed (to make a certificate)";
    const auto slurp = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::map<std::string, std::pair<std::string, std::string>> pem;  // name: certificate, key
    for (const std::string name : {"a", "b"}) {
        const std::string make = openssl + " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1" +
                                 " -addext subjectAltName=IP:127.0.0.1 -keyout " + (dir / (name + ".key")).string() +
                                 " -out " + (dir / (name + ".crt")).string() + " 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        pem[name] = {slurp(dir / (name + ".crt")), slurp(dir / (name + ".key"))};
    }
    HttpServerSettings s;
    std::tie(s.certPem, s.keyPem) = pem["a"];
    serve(s);
    const std::string url = "https://127.0.0.1:" + std::to_string(server->port()) + "/healthz";
    // Whether a new connection trusting only `name`'s certificate is answered.
    const auto trusted = [&](const std::string& name) {
        long status = 0;
        std::string body;
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, (dir / (name + ".crt")).c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
        if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        return status == 200 && body == "ok\n";
    };
    EXPECT_TRUE(trusted("a"));
    EXPECT_FALSE(trusted("b"));

    std::string error;
    ASSERT_TRUE(server->reloadCertificate(pem["b"].first, pem["b"].second, error)) << error;
    EXPECT_TRUE(trusted("b"));
    EXPECT_FALSE(trusted("a"));

    const struct {
        const char* what;
        std::string cert, key, reason;
    } refused[] = {
        {"another certificate's key", pem["a"].first, pem["b"].second, "is not the key of the certificate"},
        {"no certificate", "not a certificate\n", pem["a"].second, "--http-cert holds no PEM certificate"},
        {"no key", pem["a"].first, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
         "--http-key holds no PEM private key"},
    };
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(server->reloadCertificate(r.cert, r.key, error)) << r.what;
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.what << ": " << error;
        EXPECT_TRUE(trusted("b")) << r.what;
    }

    // A server without TLS has no certificate to replace.
    HttpServerSettings none;
    none.address.host = "127.0.0.1";
    HttpServer plain(*feed, none);
    ASSERT_TRUE(plain.start(error)) << error;
    EXPECT_FALSE(plain.reloadCertificate(pem["a"].first, pem["a"].second, error));
}

// A real Prometheus scraping the server, where the package is installed.
TEST_F(HttpServerTest, PrometheusScrapesTheMetrics) {
    const char* prometheus = "/usr/bin/prometheus";
    if (access(prometheus, X_OK) != 0) GTEST_SKIP() << "prometheus is not installed (Debian package prometheus)";
    serve();
    decode(temperatureReading(1234, 21.5, 7));
    feed->publish();
    // A free port for Prometheus' own API.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
    const int apiPort = ntohs(a.sin_port);
    ::close(probe);
    std::ofstream(dir / "prometheus.yml")
        << "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: ravo\n"
        << "    static_configs:\n      - targets: ['127.0.0.1:" << server->port() << "']\n";
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string config = "--config.file=" + (dir / "prometheus.yml").string();
        const std::string storage = "--storage.tsdb.path=" + (dir / "data").string();
        const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(apiPort);
        execl(prometheus, prometheus, config.c_str(), storage.c_str(), listen.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    json result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const Reply q = fetch("http://127.0.0.1:" + std::to_string(apiPort) +
                              "/api/v1/query?query=ravo_transmitter_last_seen_timestamp_seconds");
        if (q.status == 200 && !(result = json::parse(q.body)["data"]["result"]).empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["metric"]["address"], "1234");
    EXPECT_EQ(result[0]["metric"]["family"], "temperature");
    std::string why;
    const auto ms = parseUserTime("2026-12-09 14:00:07", why);
    EXPECT_EQ(std::stod(result[0]["value"][1].get<std::string>()), *ms / 1000.0);
}

}  // namespace
}  // namespace ravo
