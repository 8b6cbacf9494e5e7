// Where a session's readings come from: a receiver on a port or a capture, or
// readings that arrive already decoded. A source declares and reads its own
// options like an output, and hands every reading, dropped repeat, bad frame and
// connection event to the sinks the outputs add.
#pragma once

#include <string>
#include <vector>

#include "readings/Reading.h"
#include "session/Options.h"
#include "session/SessionOptions.h"

namespace ravo {

class Source {
public:
    virtual ~Source() = default;

    virtual void addOptions(Front front, std::vector<OptionSpec>& out) const = 0;
    virtual bool readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) = 0;
    // Before the outputs start. `textOnStdout`: no output took stdout for its JSON lines.
    virtual bool start(bool textOnStdout, std::string& error) = 0;

    virtual void addSink(ReadingSink* sink) = 0;
    virtual void removeSink(ReadingSink* sink) = 0;
    // A problem the operator must see: on stderr, and in a window an "Error" box.
    virtual void raise(const std::string& text) = 0;
    // A live device or link was lost or is back: told to every sink.
    virtual void connectionEvent(const ConnectionEvent& e) = 0;

    virtual void afterTick() {}
    virtual void everySecond() {}
    virtual void reopen() {}
    // The input is over: nothing more arrives; what waits is written or told.
    virtual void endInput() {}
    // After the outputs stopped. False with a reason when a file cannot be written.
    virtual bool stop(std::string& error) = 0;
};

}  // namespace ravo
