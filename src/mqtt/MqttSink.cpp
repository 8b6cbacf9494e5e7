/*
 * Turns the sink's calls into queued messages of the publisher: the constructor builds the topic
 * strings once from the publisher's prefix, and reading() marks a transmitter online the first
 * time its address is heard, sends each discovery config once per transmitter and field, and then
 * queues the reading twice, once to the shared stream and once retained under the transmitter's
 * own topic.
 */
#include "mqtt/MqttSink.h"

#include <algorithm>

namespace ravo {

MqttSink::MqttSink(MqttPublisher& publisher, MqttEncoders encoders, MqttSinkSettings settings)
    : publisher_(publisher), encoders_(std::move(encoders)), settings_(std::move(settings)) {
    const std::string& prefix = publisher_.prefix();
    // Whatever prefix the given discovery settings held is replaced, so discovery topics always
    // follow the URL's prefix.
    settings_.discoverySettings.prefix = prefix;
    readingsTopic_ = prefix + "/readings";
    transmittersTopic_ = prefix + "/transmitters/";
    badFramesTopic_ = prefix + "/bad_frames";
    eventsTopic_ = prefix + "/events";
}

void MqttSink::announce(const Reading& r, std::vector<const FieldDecl*>& announced, const FieldDecl& field,
                        const FieldValue& value) {
    // A null value is not announced yet: the entity comes with the first real value.
    if (std::holds_alternative<std::nullptr_t>(value)) return;
    // Fields are matched by the address of their FieldDecl, so each declaration is announced once
    // per transmitter.
    if (std::find(announced.begin(), announced.end(), &field) != announced.end()) return;
    announced.push_back(&field);
    DiscoveryMessage m = discoveryMessage(r, field, settings_.discoverySettings);
    publisher_.publish(std::move(m.topic), std::move(m.payload), 1, true);
}

void MqttSink::reading(const Reading& r) {
    // try_emplace adds an empty list only for a new address, so "online" is sent once per address
    // for the sink's lifetime.
    const auto [it, first] = heard_.try_emplace(r.address);
    if (first) availability(r.address, true);
    if (settings_.discovery) {
        std::vector<const FieldDecl*>& announced = it->second;
        if (r.batteryLow) announce(r, announced, kBatteryLowField, *r.batteryLow);
        if (r.firmware) announce(r, announced, kFirmwareField, std::int64_t{*r.firmware});
        if (r.sLevel) announce(r, announced, kSLevelField, *r.sLevel);
        for (const ReadingField& f : r.fields) announce(r, announced, *f.decl, f.value);
    }
    // Discovery configs are queued before the reading, so a subscriber sees the entity before its
    // first value; the payload is copied once and then moved into the retained topic.
    std::string payload = encoders_.reading(r);
    publisher_.publish(readingsTopic_, payload, 1, false);
    publisher_.publish(transmittersTopic_ + std::to_string(r.address), std::move(payload), 1, true);
}

void MqttSink::badFrame(const BadFrameEvent& e) {
    // An empty encoder publishes nothing for bad frames; connection events follow the same rule.
    if (encoders_.badFrame) publisher_.publish(badFramesTopic_, encoders_.badFrame(e), 1, false);
}

void MqttSink::connection(const ConnectionEvent& e) {
    if (encoders_.connection) publisher_.publish(eventsTopic_, encoders_.connection(e), 1, false);
}

void MqttSink::availability(std::int32_t address, bool online) {
    publisher_.publish(transmittersTopic_ + std::to_string(address) + "/availability", online ? "online" : "offline", 1,
                       true);
}

}  // namespace ravo
