/*
 * Sets up the --http server. readOptions checks the address and how the token, certificate and key
 * options pair up. start reads those files, adds an HttpFeed over the registry as a sink,
 * publishes once and then starts the HttpServer over the feed. publish copies the session source
 * and connection, the mqtt and influx status lines and whether a history exists into the feed,
 * once a second and when input ends. reopen reads the certificate and key again for the running
 * server.
 */
#include "session/HttpOutput.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "http/HttpRequest.h"

namespace ravo {
namespace {

// Counted in characters after the trailing carriage return is cut.
constexpr std::size_t kMinTokenLength = 16;

// The whole file, or its first line (`line`), for a secret or a certificate.
bool readWhole(const std::string& option, const std::string& path, bool line, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = option + ": cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (line) {
        // Only the first line is read; with '\r\n' endings the '\r' would otherwise become part of
        // the token.
        std::getline(in, out);
        if (!out.empty() && out.back() == '\r') out.pop_back();
    } else {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An empty first line fails even when later lines hold text.
    if (out.empty()) {
        error = option + ": " + path + " is empty";
        return false;
    }
    return true;
}

}  // namespace

HttpOutput::~HttpOutput() {
    if (server_) server_->stop();
    // context_ is always set by the time feed_ exists, since start sets it before making the feed.
    if (feed_) context_->removeSink(feed_.get());
}

void HttpOutput::addOptions(Front, std::vector<OptionSpec>& out) const {
    out.push_back({"http",
                   "Serve the transmitters, readings, events and metrics over HTTP on [ADDR:]PORT (127.0.0.1 when "
                   "only the port is given; [::1]:PORT for IPv6; port 0 takes a free one).",
                   "[ADDR:]PORT"});
    out.push_back({"http-token-file",
                   "With --http: every path but /healthz needs the token on the first line of FILE (Bearer, or "
                   "Basic with it as the password); needed on an address other than loopback.",
                   "FILE"});
    out.push_back({"http-cert", "With --http: serve HTTPS with the PEM certificate (chain) in FILE.", "FILE"});
    out.push_back({"http-key", "With --http-cert: the certificate's PEM private key in FILE.", "FILE"});
}

bool HttpOutput::readOptions(const SessionOptions&, const OptionValues& values, std::string& error) {
    listen_.clear();
    if (!values.isSet("http")) {
        // Each companion option given without --http is an error rather than being ignored.
        for (const char* name : {"http-token-file", "http-cert", "http-key"})
            if (values.isSet(name)) {
                error = std::string("--") + name + " needs --http [ADDR:]PORT";
                return false;
            }
        return true;
    }
    listen_ = values.value("http");
    const std::optional<HttpAddress> address = parseHttpAddress(listen_, error);
    if (!address) return false;
    tokenFile_ = values.value("http-token-file");
    certFile_ = values.value("http-cert");
    keyFile_ = values.value("http-key");
    // value points at the member just assigned, so an option given with an empty argument is
    // caught here.
    for (const auto& [name, value] : {std::pair{"http-token-file", &tokenFile_}, std::pair{"http-cert", &certFile_},
                                      std::pair{"http-key", &keyFile_}})
        if (values.isSet(name) && value->empty()) {
            error = std::string("--") + name + " needs a file name";
            return false;
        }
    // Only one of the pair given is an error: HTTPS needs both the certificate and the key.
    if (certFile_.empty() != keyFile_.empty()) {
        error = certFile_.empty() ? "--http-key needs --http-cert FILE" : "--http-cert needs --http-key FILE";
        return false;
    }
    if (!address->loopback() && tokenFile_.empty()) {
        error = "--http " + listen_ +
                " is reachable from other machines: it needs --http-token-file FILE (loopback needs none)";
        return false;
    }
    return true;
}

bool HttpOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    // Parsed again because readOptions kept only the text.
    const std::optional<HttpAddress> address = parseHttpAddress(listen_, error);
    if (!address) return false;
    HttpServerSettings settings;
    settings.address = *address;
    settings.historyPath = context.historyPath;
    if (!tokenFile_.empty()) {
        if (!readWhole("--http-token-file", tokenFile_, true, settings.token, error)) return false;
        // A short token can be guessed by asking; nothing slows the asking down.
        if (settings.token.size() < kMinTokenLength) {
            const std::size_t n = settings.token.size();
            error = "--http-token-file: the token in " + tokenFile_ + " has " + std::to_string(n) +
                    (n == 1 ? " character" : " characters") + "; it needs at least " + std::to_string(kMinTokenLength);
            return false;
        }
    }
    if (!address->loopback() && settings.token.empty()) {
        error = "--http " + listen_ + " is reachable from other machines: it needs --http-token-file FILE";
        return false;
    }
    // The || chain reads the key only after the certificate succeeded, and error keeps the first
    // failure.
    if (!certFile_.empty() && (!readWhole("--http-cert", certFile_, false, settings.certPem, error) ||
                               !readWhole("--http-key", keyFile_, false, settings.keyPem, error)))
        return false;
    feed_ = std::make_unique<HttpFeed>(*context.registry);
    context.addSink(feed_.get());
    // Published before the server starts, so its first answers already carry the status and
    // transmitters.
    publish();
    server_ = std::make_unique<HttpServer>(*feed_, settings);
    if (!server_->start(error)) return false;
    context.tell("serving " + server_->url());
    // The port is asked from the server because port 0 takes a free one.
    if (!address->loopback() && settings.certPem.empty())
        context.tell("warning: HTTP on " + address->text(server_->port()) +
                     " without --http-cert: the token crosses the network readable");
    return true;
}

void HttpOutput::reopen() {
    if (certFile_.empty()) return;
    // Both files are read before either is taken: a renewal writes them one after the other.
    std::string cert, key, error;
    // The server's reload is reached only when both files were read, so on any failure it keeps
    // its old pair.
    if (!readWhole("--http-cert", certFile_, false, cert, error) ||
        !readWhole("--http-key", keyFile_, false, key, error) || !server_->reloadCertificate(cert, key, error)) {
        context_->tell("--http-cert: the certificate served is still the one from before: " + error);
        return;
    }
    context_->tell("--http-cert: serving the certificate read again from " + certFile_);
}

void HttpOutput::publish() {
    HttpStatus s;
    s.source = context_->options.source;
    s.connected = context_->connected;
    // Statuses of other outputs are ignored; only the mqtt and influx lines have a place here.
    for (auto& [name, line] : context_->statuses()) {
        if (name == "mqtt") s.mqtt = std::move(line);
        else if (name == "influx") s.influx = std::move(line);
    }
    s.history = !context_->historyPath.empty();
    feed_->setStatus(std::move(s));
    feed_->publish();
}

bool HttpOutput::stop(std::string&) {
    // feed_ stays a sink until the destructor removes it.
    server_->stop();
    return true;
}

}  // namespace ravo
