// What runs around a source of readings, whatever the front end: which program
// runs it, how it wants things told, and the values of every option of the
// session's modules by their long names. Filled from the command line by
// session/qt/SessionCommandLine, or by a test.
#pragma once

#include <string>

#include "session/Options.h"

namespace ravo {

struct SessionOptions {
    Front front = Front::Decode;
    // How the front end wants things told.
    std::string program = "ravo-cli";  // in front of every line on stderr
    bool messagesOnStdout = false;     // every message-box write as a line on stdout
    bool errorsOnStderr = false;       // modal messages as "Error: ..." on stderr (no box waits for them)
    bool silenceOnStderr = false;      // silence events as a line each on stderr
    bool keepRegistry = false;         // a registry even when no option asks for one (the Transmitters window)
    bool recorder = false;             // the receiver reads its clock through a recorder
    std::string recordComment;         // the first line of a recording

    // What the receiver reads, for the state the HTTP server shows ("port
    // /dev/ttyUSB0", "capture site.txt"); `live`: a device that may be lost;
    // `realReceiver`: not a demo or a replay (the monitor keeps a history then).
    std::string source;
    bool live = false;
    bool realReceiver = false;

    // Every option given, by its long name ("json-file", "history").
    OptionValues values;
};

}  // namespace ravo
