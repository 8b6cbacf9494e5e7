/*
 * Wraps an InfluxWriter as a session output. readOptions checks the URL and its companion options;
 * start reads the token, starts the writer and only then adds it as a sink. Once a second
 * InfluxWatch turns changes in the writer's error, dropped and refused counts into lines to tell.
 * stop gives the queue up to kStopWaitSeconds, stops the writer and tells influxStopReport's
 * summary.
 */
#include "session/InfluxOutput.h"

#include <chrono>

namespace ravo {
namespace {

// lines(1) gives '1 line', lines(3) gives '3 lines'.
std::string lines(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); }

}  // namespace

// At the stop, the server gets this long to take what is queued.
constexpr int kStopWaitSeconds = 3;

InfluxOutput::~InfluxOutput() {
    // stop clears started_, so a writer already stopped or never started is not stopped again.
    if (!started_) return;
    writer_->stop();
    context_->removeSink(writer_.get());
}

void InfluxOutput::addOptions(Front, std::vector<OptionSpec>& out) const {
    out.push_back({"influx",
                   "Write readings to InfluxDB at http[s]://[USER@]HOST:PORT/write?db=DB (1.x) or "
                   "http[s]://HOST:PORT/api/v2/write?org=ORG&bucket=BUCKET (2.x).",
                   "URL"});
    out.push_back({"influx-token-file",
                   "The InfluxDB 1.x password of USER or the 2.x token: the first line of FILE (else "
                   "RAVO_INFLUX_TOKEN).",
                   "FILE"});
    out.push_back({"influx-cafile", "With an https URL: trust the certificates in FILE (PEM).", "FILE"});
}

bool InfluxOutput::readOptions(const SessionOptions&, const OptionValues& values, std::string& error) {
    url_.clear();
    if (!values.isSet("influx")) {
        for (const char* name : {"influx-token-file", "influx-cafile"})
            if (values.isSet(name)) {
                error = std::string("--") + name + " needs --influx URL";
                return false;
            }
        return true;
    }
    url_ = values.value("influx");
    // A URL that cannot be used is told with the other bad options, before any input is read.
    const std::optional<InfluxUrl> url = parseInfluxUrl(url_, error);
    if (!url) return false;
    tokenFile_ = values.value("influx-token-file");
    caFile_ = values.value("influx-cafile");
    if (values.isSet("influx-token-file") && tokenFile_.empty()) {
        error = "--influx-token-file needs a file name";
        return false;
    }
    if (values.isSet("influx-cafile") && (caFile_.empty() || !url->https)) {
        error = caFile_.empty() ? "--influx-cafile needs a file name" : "--influx-cafile is for https:// URLs";
        return false;
    }
    return true;
}

bool InfluxOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    // Parsed again because readOptions kept only the text.
    const std::optional<InfluxUrl> url = parseInfluxUrl(url_, error);
    if (!url) return false;
    InfluxWriterSettings settings;
    settings.url = *url;
    settings.caFile = caFile_;
    if (!readInfluxToken(*url, tokenFile_, settings.token, error)) return false;
    writer_ = std::make_unique<InfluxWriter>(std::move(settings));
    if (!writer_->start(error)) return false;
    // Set only after the writer started, so a failed start leaves nothing for the destructor to
    // stop.
    started_ = true;
    context.addSink(writer_.get());
    return true;
}

void InfluxOutput::everySecond() {
    // Only what changed since the last look is told, so a lasting failure is one line, not one per
    // second.
    for (const std::string& line : watch_.changes(*writer_)) context_->tell(line);
}

bool InfluxOutput::stop(std::string&) {
    if (!started_) return true;
    // The queued lines get up to 3 s to reach the server before the writer stops.
    writer_->waitUntilDelivered(std::chrono::seconds(kStopWaitSeconds));
    writer_->stop();
    started_ = false;
    context_->removeSink(writer_.get());
    // Delivered needs an empty backlog and no dropped or refused line; a single refusal makes it
    // false.
    delivered_ = writer_->backlog() == 0 && writer_->dropped() == 0 && writer_->refused() == 0;
    for (const std::string& line : influxStopReport(*writer_, kStopWaitSeconds)) context_->tell(line);
    return true;
}

std::vector<std::string> InfluxWatch::changes(const InfluxWriter& writer) {
    std::vector<std::string> told;
    const std::string why = writer.lastError();
    // Any new non-empty cause is told; a return to empty is told as writing again. For example, ''
    // then X then '' tells X, then the writing-again line.
    if (why != why_) {
        if (!why.empty()) told.push_back(why);
        else told.push_back("InfluxDB: writing to " + writer.url().where() + " " + writer.url().target() + " again");
        why_ = why;
    }
    // The figure told is the running total, e.g. 5 after drops of 2 and then 3.
    if (writer.dropped() != dropped_) {
        dropped_ = writer.dropped();
        told.push_back("InfluxDB: " + lines(dropped_) + " dropped so far (queue full)");
    }
    if (writer.refused() != refused_) {
        refused_ = writer.refused();
        told.push_back("InfluxDB: " + lines(refused_) + " refused so far (last: " + writer.lastRefusal() + ")");
    }
    return told;
}

std::vector<std::string> influxStopReport(const InfluxWriter& writer, int waitSeconds) {
    std::vector<std::string> told;
    // An empty backlog adds no line here.
    if (const std::size_t left = writer.backlog()) {
        const std::string why = writer.lastError();
        told.push_back("InfluxDB: " + lines(left) + " not delivered within " + std::to_string(waitSeconds) + " s" +
                       (why.empty() ? "" : " (" + why + ")"));
    }
    if (writer.dropped()) told.push_back("InfluxDB: " + lines(writer.dropped()) + " dropped (queue full)");
    if (writer.refused())
        told.push_back("InfluxDB: " + lines(writer.refused()) +
                       " refused by the server (last: " + writer.lastRefusal() + ")");
    return told;
}

}  // namespace ravo
