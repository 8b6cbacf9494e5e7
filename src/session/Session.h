// A source of readings and the outputs that run over it, whatever the front end:
// the options of each, start-up, the once-a-second work, reopening on SIGHUP and
// the orderly stop. ravo-monitor adds its windows, ravo-cli its input or port.
// The outputs are listed in Outputs.cpp; the session names none of them.
// No Qt here: the event loop's timers and signals are in session/qt/SessionLoop.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "readings/Reading.h"
#include "session/Options.h"
#include "session/Output.h"
#include "session/ReceiverSource.h"
#include "session/SessionOptions.h"

namespace ravo {

class Session {
public:
    // Every option of the session's modules (a receiver source and the outputs)
    // for the program `front`, in the order --help lists them.
    static std::vector<OptionSpec> optionSpecs(Front front);

    // A receiver as the source. `clock`: the system clock of a live receiver, or
    // the capture's in a replay. The options' values are read by configure().
    Session(const Clock& clock, SessionOptions options);
    // Any other source: readings that arrive already decoded.
    Session(const Clock& clock, SessionOptions options, std::unique_ptr<Source> source);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Every module reads its options; false with a one-line reason for one it
    // cannot use. Nothing is opened yet. start() does it when not done before.
    bool configure(std::string& error);
    // Sets the source up and starts every output the options ask for, the HTTP
    // server last. False with a one-line reason when one cannot be had.
    bool start(std::string& error);

    // The receiver source's; only a session over a receiver has them.
    Receiver& receiver() { return receiverSource_->receiver(); }
    ReceiverSource& source() { return *receiverSource_; }
    const Clock& clock() const { return clock_; }
    const SessionOptions& options() const { return options_; }
    // Null when no output needs it.
    TransmitterRegistry* registry() { return context_.registry; }
    // The history store's file; empty without one.
    const std::string& historyPath() const { return context_.historyPath; }
    // The output of type T, when it runs.
    template <class T>
    T* output() {
        for (Output* o : running_)
            if (auto* t = dynamic_cast<T*>(o)) return t;
        return nullptr;
    }
    // The status lines of the outputs that have one, joined for a status bar; empty when none has.
    std::string statusLine() const;

    // Around each poll cycle: the recorder notes which clock reads are the decoder's.
    void beginDecoding() {
        if (receiverSource_) receiverSource_->beginDecoding();
    }
    void endDecoding() {
        if (receiverSource_) receiverSource_->endDecoding();
    }
    // After each tick that decoded: stdout and the JSON file are flushed; a JSON
    // file that cannot be written is told once.
    void afterTick();
    // Once a second: what the open files hold is written out (a kill loses at most
    // the last second), rows waiting for a locked log file or a full disk are
    // tried again, silence is decided, and each output does its own.
    void everySecond();
    // SIGHUP: every output file held open is closed and opened again (appending),
    // so that logrotate can move it away; certificates are read again.
    void reopenOutputs();
    // A live source's device or link was lost or is back.
    void connectionEvent(ConnectionEvent::Kind kind, const std::string& device);

    // The end of decode's input: a last silence check, then the --summary table.
    void finishInput();
    // Orderly stop: the input ends (the recording is closed, rows waiting for a
    // log file are written or told), every output stops (the HTTP server
    // first), the state snapshot is written. False with a reason when a file
    // cannot be written.
    bool stop(std::string& error);
    // After stop(): some output did not deliver everything (MQTT, InfluxDB, history).
    bool outputsIncomplete() const { return incomplete_; }

private:
    void tell(const std::string& text) const;  // one line on stderr

    SessionOptions options_;
    const Clock& clock_;
    std::unique_ptr<Source> source_;
    ReceiverSource* receiverSource_;  // null for a source other than a receiver
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<Output*> running_;  // started, in list order
    OutputContext context_;
    bool configured_ = false;
    bool stopped_ = false;
    bool incomplete_ = false;
};

// Every output there is, in the order readings reach them.
std::vector<std::unique_ptr<Output>> makeOutputs();

}  // namespace ravo
