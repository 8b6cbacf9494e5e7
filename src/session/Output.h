// One output of a session: JSON lines, the transmitter table, MQTT, InfluxDB, the
// history, the HTTP server, and whatever comes next. Each is a module behind this
// interface: it declares and reads its own command-line options, starts with a
// one-line reason when it cannot, does its once-a-second work, reopens its files
// on SIGHUP, has a status line for a status bar and /api/status, and stops in
// order, saying whether everything was delivered. It sees readings, dropped
// repeats, bad frames, connection events and silence; never the receiver or the
// screen. The list of outputs is in Outputs.cpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Clock.h"
#include "readings/Reading.h"
#include "registry/TransmitterRegistry.h"
#include "session/Options.h"
#include "session/SessionOptions.h"

namespace ravo {

// What the outputs need of the transmitter registry; the session keeps one when
// any output needs it, deciding silence when one needs that.
enum class RegistryNeed { None, Table, Silence };

// What the session offers its outputs while they run.
struct OutputContext {
    OutputContext(const SessionOptions& o, const Clock& c) : options(o), clock(c) {}

    const SessionOptions& options;
    const Clock& clock;
    // Where readings come from: a sink added here sees every reading, dropped
    // repeat, bad frame and connection event from then on.
    std::function<void(ReadingSink*)> addSink, removeSink;
    // One line on stderr ("PROGRAM: text").
    std::function<void(const std::string&)> tell;
    // A problem the operator must see: on stderr, and in the window an "Error" box.
    std::function<void(const std::string&)> raise;
    // Silence or return of a transmitter, to every output.
    std::function<void(const SilenceEvent&)> silence;
    // The status line of every output that has one, by its name, in list order.
    std::function<std::vector<std::pair<std::string, std::string>>()> statuses;

    bool jsonOnStdout = false;  // an output writes JSON lines on stdout in place of the message texts
    RegistryNeed registryNeed = RegistryNeed::None;
    TransmitterRegistry* registry = nullptr;  // set by the registry's output when it starts
    std::string historyPath;                  // set by the history's output when it starts
    std::optional<bool> connected;            // a live receiver's device, as last told
};

class Output {
public:
    virtual ~Output() = default;

    // The key of its status in /api/status ("mqtt", "influx").
    virtual std::string_view name() const = 0;
    // Its options for the program `front`, in the order --help lists them.
    virtual void addOptions(Front front, std::vector<OptionSpec>& out) const = 0;
    // Reads them; false with a one-line reason for values it cannot use. Nothing
    // is opened yet.
    virtual bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) = 0;
    // After readOptions: what it needs of the registry, and whether its JSON lines
    // take stdout from the message texts.
    virtual RegistryNeed registryNeed() const { return RegistryNeed::None; }
    virtual bool takesStdout() const { return false; }
    // Whether it runs (its options ask for it, or, for the registry, another output needs it).
    virtual bool wanted(const OutputContext& context) const = 0;

    // Opens what it writes to and adds its sinks. False with a one-line reason.
    virtual bool start(OutputContext& context, std::string& error) = 0;
    virtual void silence(const SilenceEvent&) {}
    // After each poll cycle that decoded: what is buffered goes out.
    virtual void afterTick() {}
    // Once a second: files written out, changes of a connection told.
    virtual void everySecond() {}
    // SIGHUP: files closed and opened again, certificates read again.
    virtual void reopen() {}
    // The end of decode's input.
    virtual void finishInput() {}
    // One line for a status bar and /api/status; empty when there is nothing to say.
    virtual std::string status() const { return {}; }
    // Orderly stop: what is queued is delivered as far as it can be and what was
    // not is told. False with a reason when a file cannot be written.
    virtual bool stop(std::string& error) = 0;
    // After stop(): everything it was given arrived where it goes.
    virtual bool delivered() const { return true; }
};

}  // namespace ravo
