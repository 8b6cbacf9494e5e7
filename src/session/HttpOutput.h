// The read-only HTTP server (--http [ADDR:]PORT, docs/HTTP.md): the page, the
// transmitters and events from the registry, the readings from the history, the
// status of every output, metrics. Started last, so what it shows is there once
// it answers; stopped first.
#pragma once

#include <memory>
#include <string>

#include "http/HttpFeed.h"
#include "http/HttpServer.h"
#include "session/Output.h"

namespace ravo {

class HttpOutput : public Output {
public:
    ~HttpOutput() override;
    std::string_view name() const override { return "http"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    RegistryNeed registryNeed() const override { return listen_.empty() ? RegistryNeed::None : RegistryNeed::Table; }
    bool wanted(const OutputContext&) const override { return !listen_.empty(); }
    bool start(OutputContext& context, std::string& error) override;
    void silence(const SilenceEvent& e) override { feed_->silence(e); }
    void everySecond() override { publish(); }
    void reopen() override;
    void finishInput() override { publish(); }
    bool stop(std::string& error) override;

    HttpServer* server() { return server_.get(); }

private:
    void publish();  // the status and the transmitters, for the server's next answers

    OutputContext* context_ = nullptr;
    std::string listen_;              // [ADDR:]PORT
    std::string tokenFile_;           // the first line is the token every path but /healthz then needs
    std::string certFile_, keyFile_;  // PEM: serve HTTPS
    std::unique_ptr<HttpFeed> feed_;
    std::unique_ptr<HttpServer> server_;
};

}  // namespace ravo
