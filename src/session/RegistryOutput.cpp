/*
 * Runs the transmitter registry as an output. At start the registry is created with a silence
 * policy taken from --silence-after or from what other outputs need, fed as a reading sink, and
 * published in the context for the outputs that ask it about a transmitter. Its silence events go
 * through context.silence to every output, this one included, which prints them on stderr when the
 * session asks. Each second it checks for silence, and every sixtieth second it rewrites the
 * summary file; at the end of input it prints the summary, and stop removes the sink and writes
 * the file a last time.
 */
#include "session/RegistryOutput.h"

#include <cstdio>

#include "registry/RegistryCsv.h"
#include "registry/RegistryJson.h"

namespace ravo {

// registry_ and context_ are set together in start, so a registry always has a context to be
// removed from.
RegistryOutput::~RegistryOutput() {
    if (registry_) context_->removeSink(registry_.get());
}

void RegistryOutput::addOptions(Front front, std::vector<OptionSpec>& out) const {
    if (front == Front::Monitor) {
        out.push_back({"silence-after",
                       "Transmitters count as silent after SECONDS without a reading, or three times their own "
                       "median interval (auto, the default).",
                       "SECONDS|auto", "auto"});
        return;
    }
    out.push_back({"silence-after",
                   "Report a transmitter silent once it has not been heard for SECONDS, or for three times its own "
                   "median interval (auto).",
                   "SECONDS|auto"});
    if (front == Front::Listen)
        out.push_back({"summary-file",
                       "Keep the table of every transmitter heard (CSV) in FILE, rewritten every "
                       "minute and at exit.",
                       "FILE"});
    else out.push_back({"summary", "After the input, print the table of every transmitter heard (CSV).", ""});
}

bool RegistryOutput::readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) {
    const Front front = session.front;
    silence_.reset();
    // Monitor always has a policy, auto by default; the other fronts leave silence_ empty unless
    // --silence-after is given.
    if (front == Front::Monitor) {
        silence_ = SilencePolicy::parse(values.value("silence-after", "auto"));
        if (!silence_) error = "--silence-after must be a positive number of seconds or auto";
        return silence_.has_value();
    }
    if (values.isSet("silence-after")) {
        const std::string text = values.value("silence-after");
        silence_ = SilencePolicy::parse(text);
        if (!silence_) {
            error = "--silence-after must be a positive number of seconds or auto, not '" + text + "'";
            return false;
        }
    }
    summary_ = values.isSet("summary");
    summaryFile_.clear();
    if (values.isSet("summary-file")) {
        summaryFile_ = values.value("summary-file");
        if (summaryFile_.empty()) {
            error = "--summary-file needs a file name";
            return false;
        }
    }
    return true;
}

RegistryNeed RegistryOutput::registryNeed() const {
    // Any of --silence-after, --summary or --summary-file asks for the table; this output never
    // asks for Silence itself.
    return silence_ || summary_ || !summaryFile_.empty() ? RegistryNeed::Table : RegistryNeed::None;
}

bool RegistryOutput::start(OutputContext& context, std::string& error) {
    context_ = &context;
    // Without --silence-after, silence is decided only for an output that needs it
    // (each transmitter's availability over MQTT).
    const SilencePolicy policy = silence_.value_or(
        context.registryNeed == RegistryNeed::Silence ? SilencePolicy::automatic() : SilencePolicy::off());
    registry_ = std::make_unique<TransmitterRegistry>(TransmitterRegistry::kDefaultCapacity, policy);
    // The listener captures the context by reference, so the context must outlive the registry.
    registry_->addListener([&context](const SilenceEvent& e) { context.silence(e); });
    context.registry = registry_.get();
    context.addSink(registry_.get());
    // The summary file is written at once (empty), so a folder that cannot take it is told now.
    return writeSummaryFile(error);
}

void RegistryOutput::silence(const SilenceEvent& e) {
    if (!context_->options.silenceOnStderr) return;
    std::fflush(stdout);  // the decoded lines so far come first when both go to one place
    std::fprintf(stderr, "%s\n", silenceEventText(context_->options.program, e).c_str());
}

void RegistryOutput::everySecond() {
    registry_->check(context_->clock.now());
    // seconds_ counts calls: the 60th, 120th and so on rewrite the file. A failure is only told,
    // and the next minute tries again.
    if (++seconds_ % 60 != 0) return;
    std::string error;
    if (!writeSummaryFile(error)) context_->tell(error);
}

void RegistryOutput::finishInput() {
    registry_->check(context_->clock.now());
    if (!summary_) return;
    // With JSON on stdout the summary is one JSON object per transmitter per line, not CSV.
    const std::string out = summaryText(*registry_, context_->jsonOnStdout);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

bool RegistryOutput::writeSummaryFile(std::string& error) {
    // Without --summary-file there is nothing to write, which counts as success.
    return summaryFile_.empty() || ravo::writeSummaryFile(*registry_, summaryFile_, error);
}

bool RegistryOutput::stop(std::string& error) {
    context_->removeSink(registry_.get());
    return writeSummaryFile(error);
}

std::string silenceEventText(const std::string& program, const SilenceEvent& e) {
    const std::string who = program + ": transmitter " + std::to_string(e.address) + " (" + e.family + ")";
    // A silent transmitter is told with the time it was last heard, a returning one with the time
    // of the event.
    if (e.kind == SilenceEvent::Kind::Silent) return who + " silent since " + civilTime(e.lastHeard);
    return who + " back at " + civilTime(e.time);
}

std::string summaryText(const TransmitterRegistry& registry, bool json) {
    if (!json) return summaryCsv(registry);
    std::string out;
    for (const TransmitterSummary& t : registry.snapshot()) out += transmitterJson(t).dump() + "\n";
    return out;
}

}  // namespace ravo
