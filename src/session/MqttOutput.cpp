/*
 * Publishes readings to an MQTT broker through an MqttPublisher and an MqttSink that encodes them
 * with the JSON-lines encoders. readOptions and start both parse the URL and check the TLS files;
 * start also reads the password, starts the publisher and only then adds the sink. Silence events
 * become availability messages, everySecond tells a live run about connection changes and drops,
 * and stop waits for the broker before a summary that depends on the front.
 */
#include "session/MqttOutput.h"

#include <chrono>

#include "readings/JsonLines.h"

namespace ravo {

MqttOutput::~MqttOutput() {
    // sink_ is made before the publisher starts, so it can exist without started_.
    if (started_) publisher_->stop();
    if (sink_ && context_) context_->removeSink(sink_.get());
}

void MqttOutput::addOptions(Front, std::vector<OptionSpec>& out) const {
    out.push_back({"mqtt",
                   "Publish readings to the MQTT broker at mqtt://[USER@]HOST[:PORT][/PREFIX] "
                   "(port 1883, topic prefix ravo), or over TLS at mqtts://... (port 8883).",
                   "URL"});
    out.push_back({"mqtt-cafile",
                   "With mqtts://: trust the broker's certificate when it chains to the CA in FILE (PEM; else the "
                   "system's CA store).",
                   "FILE"});
    out.push_back(
        {"mqtt-cert", "With mqtts://: this program's certificate (PEM), for a broker that asks for one.", "FILE"});
    out.push_back({"mqtt-key", "With mqtts://: the private key of --mqtt-cert (PEM).", "FILE"});
    out.push_back(
        {"mqtt-password-file", "The broker password: the first line of FILE (else RAVO_MQTT_PASSWORD).", "FILE"});
    out.push_back({"mqtt-discovery", "Publish Home Assistant discovery configs for every value heard.", ""});
}

bool MqttOutput::readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) {
    const Front front = session.front;
    front_ = front;
    url_.clear();
    if (!values.isSet("mqtt")) {
        // Each companion option given without --mqtt is an error rather than being ignored.
        for (const char* name : {"mqtt-password-file", "mqtt-discovery", "mqtt-cafile", "mqtt-cert", "mqtt-key"})
            if (values.isSet(name)) {
                error = std::string("--") + name + " needs --mqtt URL";
                return false;
            }
        return true;
    }
    url_ = values.value("mqtt");
    // A URL or files that cannot be used are told with the other bad options, before any input is read.
    const std::optional<MqttUrl> url = parseMqttUrl(url_, error);
    if (!url) return false;
    passwordFile_ = values.value("mqtt-password-file");
    discovery_ = values.isSet("mqtt-discovery");
    // Aggregate order: the CA file, then the certificate, then the key.
    tls_ = {values.value("mqtt-cafile"), values.value("mqtt-cert"), values.value("mqtt-key")};
    return checkMqttTls(*url, tls_, error);
}

bool MqttOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    const std::optional<MqttUrl> url = parseMqttUrl(url_, error);
    if (!url) return false;
    MqttPublisherSettings settings;
    settings.url = *url;
    // Checked again at start, against the files as they are now.
    if (!checkMqttTls(*url, tls_, error)) return false;
    settings.tls = tls_;
    if (!readMqttPassword(*url, passwordFile_, settings.password, error)) return false;

    // The messages carry the same JSON as the JSON lines.
    MqttEncoders encoders{readingJson, badFrameJson, connectionJson};
    MqttSinkSettings sinkSettings;
    sinkSettings.discovery = discovery_;
    publisher_ = std::make_unique<MqttPublisher>(std::move(settings));
    // Made before the publisher starts, but added to the context only after the start succeeded.
    sink_ = std::make_unique<MqttSink>(*publisher_, std::move(encoders), sinkSettings);
    if (!publisher_->start()) {
        error = publisher_->lastError();
        return false;
    }
    started_ = true;
    context.addSink(sink_.get());
    return true;
}

void MqttOutput::silence(const SilenceEvent& e) {
    // Back marks the transmitter available, Silent unavailable.
    if (sink_) sink_->availability(e.address, e.kind == SilenceEvent::Kind::Back);
}

std::string MqttOutput::status() const {
    if (!publisher_) return {};
    // The reason is added only while disconnected, e.g. 'MQTT: not connected to HOST:1883, 0
    // dropped (REASON)'.
    const std::string why = publisher_->connected() ? std::string() : publisher_->lastError();
    return mqttStatusText(*publisher_) + (why.empty() ? "" : " (" + why + ")");
}

// A live run tells on stderr when the broker connection changes and when messages are dropped.
void MqttOutput::everySecond() {
    // Only the listen front, and only after a successful start.
    if (front_ != Front::Listen || !started_) return;
    const MqttPublisher& p = *publisher_;
    const bool connected = p.connected();
    const std::string why = connected ? std::string() : p.lastError();
    // Told once per change of connection or reason, not every second.
    if (connected != connectedTold_ || why != whyTold_) {
        connectedTold_ = connected;
        whyTold_ = why;
        context_->tell(status());
    }
    if (p.dropped() != droppedTold_) {
        droppedTold_ = p.dropped();
        context_->tell("MQTT: " + std::to_string(droppedTold_) + " messages dropped so far (queue full)");
    }
}

bool MqttOutput::stop(std::string&) {
    if (!started_) return true;
    MqttPublisher& p = *publisher_;
    // decode gives the broker longer: nothing else is waiting for it.
    const int waitSeconds = front_ == Front::Decode ? 10 : 3;
    const bool delivered = p.waitUntilDelivered(std::chrono::seconds(waitSeconds));
    // Backlog and reason are taken before p.stop(), so the report shows the state at the end of
    // the wait.
    const std::size_t left = p.backlog();
    const std::string why = p.lastError();
    p.stop();
    started_ = false;
    context_->removeSink(sink_.get());
    // A dropped message counts as not delivered even when the queue emptied in time.
    delivered_ = delivered && p.dropped() == 0;
    // Listen always gets the three counts, decode only what went wrong, and other fronts nothing.
    if (front_ == Front::Listen) {
        context_->tell("MQTT: " + std::to_string(p.delivered()) + " messages delivered, " +
                       std::to_string(p.dropped()) + " dropped, " + std::to_string(left) + " not delivered");
    } else if (front_ == Front::Decode) {
        if (!delivered)
            context_->tell(std::to_string(left) + " MQTT messages not acknowledged by the broker within " +
                           std::to_string(waitSeconds) + " s" + (why.empty() ? "" : " (" + why + ")"));
        if (p.dropped()) context_->tell(std::to_string(p.dropped()) + " MQTT messages dropped (queue full)");
    }
    return true;
}

std::string mqttStatusText(const MqttPublisher& publisher) {
    const std::string where = publisher.url().host + ":" + std::to_string(publisher.url().port);
    return std::string("MQTT: ") + (publisher.connected() ? "connected to " : "not connected to ") + where + ", " +
           std::to_string(publisher.dropped()) + " dropped";
}

}  // namespace ravo
