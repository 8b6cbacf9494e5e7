/*
 * Builds one source and the outputs from makeOutputs(), joined through a shared OutputContext
 * whose callbacks call back into the session. configure() has every module read its options once.
 * start() then folds every output's registry need and stdout claim into the context, starts the
 * source, and starts each wanted output, keeping it in running_. The periodic calls go to the
 * source first and then to each running output in start order. stop() ends the input, stops the
 * running outputs in reverse order, and only then stops the source.
 */
#include "session/Session.h"

#include <algorithm>
#include <cstdio>

namespace ravo {

// A throwaway ReceiverSource on a fixed settable clock is built only to ask for its options. Its
// options come first, then each output's in makeOutputs() order.
std::vector<OptionSpec> Session::optionSpecs(Front front) {
    std::vector<OptionSpec> specs;
    SessionOptions options;
    options.front = front;
    SettableClock clock(LocalTime{2026, 1, 1, 0, 0, 0, 0});
    ReceiverSource(clock, options).addOptions(front, specs);
    for (const auto& output : makeOutputs()) output->addOptions(front, specs);
    return specs;
}

Session::Session(const Clock& clock, SessionOptions options) : Session(clock, std::move(options), nullptr) {}

// Members are initialised in declaration order, so options_ already holds the moved options when a
// default ReceiverSource is built from it. receiverSource_ is null when the given source is not a
// ReceiverSource.
Session::Session(const Clock& clock, SessionOptions options, std::unique_ptr<Source> source)
    : options_(std::move(options)),
      clock_(clock),
      source_(source ? std::move(source) : std::make_unique<ReceiverSource>(clock, options_)),
      receiverSource_(dynamic_cast<ReceiverSource*>(source_.get())),
      outputs_(makeOutputs()),
      context_{options_, clock_} {
    // A live source counts as connected from the start. connectionEvent() changes this afterwards.
    if (options_.live) context_.connected = true;
    context_.addSink = [this](ReadingSink* s) { source_->addSink(s); };
    context_.removeSink = [this](ReadingSink* s) { source_->removeSink(s); };
    context_.tell = [this](const std::string& text) { tell(text); };
    context_.raise = [this](const std::string& text) { source_->raise(text); };
    // Only started outputs hear a silence event, in the order they started.
    context_.silence = [this](const SilenceEvent& e) {
        for (Output* o : running_) o->silence(e);
    };
    // Outputs whose status() is empty are left out, so the list may be shorter than running_.
    context_.statuses = [this] {
        std::vector<std::pair<std::string, std::string>> lines;
        for (const Output* o : running_)
            if (std::string line = o->status(); !line.empty()) lines.emplace_back(o->name(), std::move(line));
        return lines;
    };
}

// pop_back() destroys from the end, an order the vector's own destructor does not promise.
// context_ and source_ are destroyed only after this body, so the sink callbacks still work while
// each output goes.
Session::~Session() {
    // The outputs go first, in the reverse of their start, while the source still takes their sinks away.
    while (!outputs_.empty()) outputs_.pop_back();
}

void Session::tell(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", options_.program.c_str(), text.c_str());
}

// A module that fails stops the loop and leaves configured_ false. A later call then reads every
// module again, starting with the source.
bool Session::configure(std::string& error) {
    if (configured_) return true;
    if (!source_->readOptions(options_, options_.values, error)) return false;
    for (const auto& o : outputs_)
        if (!o->readOptions(options_, options_.values, error)) return false;
    configured_ = true;
    return true;
}

// Every listed output is asked here, not only the wanted ones. The highest registry need wins (for
// example None and a higher need give the higher), and a single output taking stdout turns off the
// source's text on stdout.
bool Session::start(std::string& error) {
    if (!configure(error)) return false;
    for (const auto& o : outputs_) {
        context_.registryNeed = std::max(context_.registryNeed, o->registryNeed());
        context_.jsonOnStdout = context_.jsonOnStdout || o->takesStdout();
    }
    if (!source_->start(!context_.jsonOnStdout, error)) return false;
    for (const auto& o : outputs_) {
        // wanted() is asked only after the context is complete, so the registry output sees the
        // folded need. If one output fails to start, those already started stay in running_ for
        // stop().
        if (!o->wanted(context_)) continue;
        if (!o->start(context_, error)) return false;
        running_.push_back(o.get());
    }
    return true;
}

// The output names are dropped. Two status lines "a" and "b" give "a; b".
std::string Session::statusLine() const {
    std::string text;
    for (const auto& [name, line] : context_.statuses()) text += (text.empty() ? "" : "; ") + line;
    return text;
}

void Session::afterTick() {
    source_->afterTick();
    for (Output* o : running_) o->afterTick();
}

void Session::everySecond() {
    source_->everySecond();
    for (Output* o : running_) o->everySecond();
}

void Session::reopenOutputs() {
    source_->reopen();
    for (Output* o : running_) o->reopen();
}

void Session::connectionEvent(ConnectionEvent::Kind kind, const std::string& device) {
    source_->connectionEvent({kind, clock_.now(), device});
    context_.connected = kind == ConnectionEvent::Kind::Reconnected;
    // Any kind other than Reconnected marks the session disconnected.
    afterTick();  // a failing JSON file is told once, here or after the next tick
}

// The source is not told; only the running outputs are.
void Session::finishInput() {
    for (Output* o : running_) o->finishInput();
}

// A second call returns true and does nothing. The first output's failure reason is kept, yet
// every later output is still stopped and asked whether it delivered. The source stops only when
// all outputs stopped without error.
bool Session::stop(std::string& error) {
    if (stopped_) return true;
    stopped_ = true;
    source_->endInput();
    // The HTTP server, started last, stops first.
    bool ok = true;
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        std::string why;
        if (!(*it)->stop(why) && ok) {
            ok = false;
            error = why;
        }
        incomplete_ = incomplete_ || !(*it)->delivered();
    }
    if (!ok) return false;
    return source_->stop(error);
}

}  // namespace ravo
