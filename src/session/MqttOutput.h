// Readings published to an MQTT broker (--mqtt URL), with each transmitter's
// availability from the registry's silence and, on request, Home Assistant
// discovery. Publishing runs on the publisher's own thread; decoding never waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mqtt/MqttPublisher.h"
#include "mqtt/MqttSink.h"
#include "session/Output.h"

namespace ravo {

class MqttOutput : public Output {
public:
    ~MqttOutput() override;
    std::string_view name() const override { return "mqtt"; }
    void addOptions(Front front, std::vector<OptionSpec>& out) const override;
    bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) override;
    RegistryNeed registryNeed() const override { return url_.empty() ? RegistryNeed::None : RegistryNeed::Silence; }
    bool wanted(const OutputContext&) const override { return !url_.empty(); }
    bool start(OutputContext& context, std::string& error) override;
    void silence(const SilenceEvent& e) override;
    void everySecond() override;
    std::string status() const override;
    bool stop(std::string& error) override;
    bool delivered() const override { return delivered_; }

    MqttPublisher* publisher() { return publisher_.get(); }

private:
    OutputContext* context_ = nullptr;
    Front front_ = Front::Decode;
    std::string url_;
    std::string passwordFile_;
    MqttTls tls_;  // mqtts:// only
    bool discovery_ = false;
    std::unique_ptr<MqttPublisher> publisher_;
    std::unique_ptr<MqttSink> sink_;
    bool started_ = false;
    bool delivered_ = true;
    // What was last told on stderr (ravo-cli listen).
    bool connectedTold_ = false;
    std::string whyTold_;
    std::uint64_t droppedTold_ = 0;
};

// One line about the broker connection and the drop count, e.g.
// "MQTT: connected to host:1883, 0 dropped".
std::string mqttStatusText(const MqttPublisher& publisher);

}  // namespace ravo
