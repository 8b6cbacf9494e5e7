/*
 * Turns a request's method, target and headers into a Route: either a refusal with a status and
 * reason, or an endpoint with its parsed arguments. The checks run in a fixed order: Host, path,
 * token, method, query string, endpoint, parameters. A foreign Host is therefore refused before
 * anything else is looked at, and /healthz alone needs no token. Only the readings endpoint takes
 * parameters; health and page requests ignore any, and every other endpoint refuses them.
 */
#include "http/HttpRouter.h"

#include <initializer_list>

#include "history/HistoryTime.h"

namespace ravo {
namespace {

// Only status and reason are set; the rest of the Route keeps its defaults.
Route refuse(int status, std::string reason) {
    Route r;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

// The keys an endpoint takes; any other is refused, so a misspelt one is told.
bool onlyKeys(const Query& q, std::initializer_list<std::string_view> keys, std::string& bad) {
    // bad receives the first key not in keys; with an empty list, any key at all is refused.
    for (const auto& [k, v] : q.items) {
        bool known = false;
        for (std::string_view key : keys) known = known || k == key;
        if (!known) {
            bad = k;
            return false;
        }
    }
    return true;
}

bool readingsRequest(const Query& q, ReadingsRequest& out, std::string& error) {
    // Only field may repeat: which of two values was meant cannot be told.
    for (const char* once : {"address", "from", "to", "every"})
        if (q.values(once).size() > 1) {
            error = std::string("'") + once + "' may be given only once";
            return false;
        }
    const std::optional<std::string> address = q.value("address");
    if (!address) {
        error = "readings need address=A";
        return false;
    }
    // Example: address=abc, or a number above 16777215, is refused here with the text given back.
    const std::optional<std::int32_t> a = parseTransmitterAddress(*address);
    if (!a) {
        error = "address must be a transmitter address (0 to 16777215), not '" + *address + "'";
        return false;
    }
    out.span.address = *a;
    // Every field value is kept, in the order given; none is required.
    out.fields = q.values("field");
    for (const char* name : {"from", "to"}) {
        const std::optional<std::string> t = q.value(name);
        if (!t) continue;
        std::string why;
        const std::optional<std::int64_t> ms = parseUserTime(*t, why);
        if (!ms) {
            error = std::string(name) + ": " + why;
            return false;
        }
        (std::string_view(name) == "from" ? out.span.fromMs : out.span.toMs) = ms;
    }
    // Equal bounds pass and give an empty span, since a reading must have from <= time < to.
    if (out.span.fromMs && out.span.toMs && *out.span.fromMs > *out.span.toMs) {
        error = "from '" + *q.value("from") + "' is after to '" + *q.value("to") + "'";
        return false;
    }
    if (const std::optional<std::string> every = q.value("every")) {
        // The address parser serves as a bounded digit parser, so every takes 1 to 16777215; 0
        // parses but is refused below.
        const std::optional<std::int32_t> s = parseTransmitterAddress(*every);  // digits, bounded
        if (!s || *s < 1) {
            error = "every must be a whole number of seconds, 1 to 16777215, not '" + *every + "'";
            return false;
        }
        out.everySeconds = *s;
    }
    out.json = true;
    return true;
}

}  // namespace

Route routeRequest(const HttpRequest& request, const RouterSettings& settings) {
    // Checked only when the settings ask for it and the request carries a Host.
    if (settings.checkHost && request.host && !loopbackHost(*request.host))
        return refuse(403, "this server answers only to localhost, 127.0.0.1 and [::1] as the Host");

    const std::string_view target = request.target;
    const size_t question = target.find('?');
    // Only the part before '?' is decoded here; the query string is decoded separately below.
    const std::optional<std::string> path = percentDecode(target.substr(0, question), false);
    if (!path || path->empty() || path->front() != '/') return refuse(400, "bad request target");
    const bool health = *path == "/healthz";

    // Health checks stay answerable without the token.
    if (!settings.token.empty() && !health) {
        const std::optional<std::string> given =
            request.authorization ? credentialOf(*request.authorization) : std::nullopt;
        if (!given || !sameSecret(*given, settings.token)) {
            Route r =
                refuse(401, "a token is needed: Authorization: Bearer TOKEN, or Basic with TOKEN as the password");
            r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"ravo\"");
            return r;
        }
    }

    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        Route r = refuse(405, "only GET and HEAD are served");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }

    // The query string is decoded only after the token and the method have passed.
    const std::optional<Query> query =
        parseQuery(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
    if (!query) return refuse(400, "the query string cannot be decoded");

    Route r;
    r.head = head;
    constexpr std::string_view kOne = "/api/transmitters/";
    if (health) r.endpoint = Endpoint::Health;
    else if ((r.asset = findPageAsset(*path))) r.endpoint = Endpoint::Page;
    else if (*path == "/api/transmitters") r.endpoint = Endpoint::Transmitters;
    else if (*path == "/api/readings") r.endpoint = Endpoint::Readings;
    else if (*path == "/api/events") r.endpoint = Endpoint::Events;
    else if (*path == "/metrics") r.endpoint = Endpoint::Metrics;
    else if (*path == "/api/status") r.endpoint = Endpoint::Status;
    else if (path->rfind(kOne, 0) == 0) {
        // Example: /api/transmitters/1234 routes to Transmitter with address 1234; a suffix that
        // is not an address is a 404, like an unknown path.
        const std::optional<std::int32_t> a = parseTransmitterAddress(std::string_view(*path).substr(kOne.size()));
        if (!a) return refuse(404, "no such path: " + *path);
        r.endpoint = Endpoint::Transmitter;
        r.address = *a;
    } else {
        return refuse(404, "no such path: " + *path);
    }

    std::string bad;
    if (r.endpoint == Endpoint::Readings) {
        if (!onlyKeys(*query, {"address", "field", "from", "to", "every"}, bad))
            return refuse(400, "unknown parameter '" + bad + "' (address, field, from, to, every)");
        std::string error;
        if (!readingsRequest(*query, r.readings, error)) return refuse(400, error);
    } else if (r.endpoint != Endpoint::Health && r.endpoint != Endpoint::Page && !onlyKeys(*query, {}, bad)) {
        return refuse(400, "unknown parameter '" + bad + "'");
    }
    if (r.endpoint == Endpoint::Events && request.lastEventId) {
        // The header is looked at only for the event stream; other endpoints ignore it.
        r.lastEventId = parseEventId(*request.lastEventId);
        if (!r.lastEventId) return refuse(400, "Last-Event-ID must be an event id");
    }
    return r;
}

}  // namespace ravo
