// Readings written to InfluxDB (--influx URL) on the writer's own thread; what is
// told about it while it runs and at the stop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "influx/InfluxWriter.h"
#include "session/Output.h"

namespace ravo {

// What changed since the last look, as lines to tell: a request failing (once per
// cause, not once per batch), writing again after that, and the count of lines
// dropped or refused when it grew.
class InfluxWatch {
public:
    std::vector<std::string> changes(const InfluxWriter& writer);

private:
    std::string why_;
    std::uint64_t dropped_ = 0;
    std::uint64_t refused_ = 0;
};

// At the stop, after the writer was given `waitSeconds` to deliver: what was not
// delivered, dropped or refused, with the last failure; nothing when all arrived.
std::vector<std::string> influxStopReport(const InfluxWriter& writer, int waitSeconds);

class InfluxOutput : public Output {
public:
    ~InfluxOutput() override;
    std::string_view name() const override { return "influx"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    bool wanted(const OutputContext&) const override { return !url_.empty(); }
    bool start(OutputContext& context, std::string& error) override;
    void everySecond() override;
    std::string status() const override { return writer_ ? writer_->statusText() : std::string(); }
    bool stop(std::string& error) override;
    bool delivered() const override { return delivered_; }

    InfluxWriter* writer() { return writer_.get(); }

private:
    OutputContext* context_ = nullptr;
    std::string url_;
    std::string tokenFile_;  // the 1.x password or 2.x token (else RAVO_INFLUX_TOKEN)
    std::string caFile_;     // https: the certificates to trust
    std::unique_ptr<InfluxWriter> writer_;
    InfluxWatch watch_;
    bool started_ = false;
    bool delivered_ = true;
};

}  // namespace ravo
