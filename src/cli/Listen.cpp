// ravo-cli listen: decodes a live receiver until SIGINT or SIGTERM, with the same
// output, logs and state as decode. The receiver is woken with the monitor-on
// command and told monitor-off at the end; a device that disappears is waited for
// and reopened when it comes back. Everything around the receiver is the session's.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "capture/Recorder.h"
#include "capture/Replay.h"
#include "cli/CliCommon.h"
#include "config/Commands.h"
#include "receiver/Receiver.h"
#include "serial/Connection.h"
#include "serial/qt/PollTimer.h"
#include "serial/qt/QtSerialPort.h"
#include "session/Session.h"
#include "session/qt/SessionLoop.h"

namespace ravo::cli {

int runListen(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Decode a live receiver until SIGINT or SIGTERM.");
    addSessionOptions(parser, Front::Listen);
    parser.addOption({"port", "The receiver's serial device.", "DEVICE"});
    parser.addOption({"baud", "Baud rate (9600).", "N", "9600"});
    parser.addOption({"config", "Read options from FILE (NAME = VALUE lines); the command line wins.", "FILE"});
    if (const auto done = parseCommandLine(parser, args, true)) return *done;
    std::string error;
    if (!parser.positionalArguments().isEmpty()) return fail("listen takes no FILE");
    // All option checks come before the session, the application or the port exist, so a mistake
    // touches no device.
    if (!parser.isSet("port")) return fail("listen needs --port DEVICE");
    bool ok = false;
    const int baud = parser.value("baud").toInt(&ok);
    // Same list as the command tool: for example, 57600 is refused.
    if (!ok || std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) == std::end(kBaudRates))
        return fail("--baud must be one of 4800, 9600, 19200, 38400, 115200");
    const std::string device = toStd(parser.value("port"));

    SessionOptions options;
    options.front = Front::Listen;
    options.source = "port " + device;
    options.live = true;
    options.messagesOnStdout = true;
    options.errorsOnStderr = true;
    options.silenceOnStderr = true;
    options.recorder = true;
    // The options are not recorded: decode the recording with the same ones.
    options.recordComment = "recorded by ravo-cli listen from " + device;
    options.values = sessionOptionValues(parser, Front::Listen);
    SystemClock clock;
    Session session(clock, std::move(options));
    // configure reports unusable options before the serial port is opened.
    if (!session.configure(error)) return fail(error);

    int argc = 1;
    char name[] = "ravo-cli";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    if (!session.start(error)) return fail(error);
    Receiver& rx = session.receiver();

    const std::string settings = std::to_string(baud) + ",n,8,1";
    QtSerialPort port;
    const OpenOutcome outcome = port.open(device, settings);
    if (outcome != OpenOutcome::Ok) return fail(openFailureText(static_cast<int>(outcome), device, port.lastError()));

    // Every poll cycle is bracketed by beginDecoding and endDecoding, the same pair used for the
    // last drain at shutdown.
    PollTimer poll(rx, clock);
    poll.beforeCycle = [&session] { session.beginDecoding(); };
    poll.afterCycle = [&session] { session.endDecoding(); };
    // Holds the last reported total, so a message goes out only when the receiver's count changes:
    // a move from 2 to 3 prints one line with the totals 3 and the bytes so far.
    std::uint64_t abandonedSeen = 0;
    poll.afterTick = [&] {
        session.afterTick();
        if (rx.state().abandonedWaits != abandonedSeen) {
            abandonedSeen = rx.state().abandonedWaits;
            std::fprintf(stderr,
                         "ravo-cli: gave up waiting for the rest of an item (%llu waits, %llu bytes dropped so far)\n",
                         static_cast<unsigned long long>(rx.state().abandonedWaits),
                         static_cast<unsigned long long>(rx.state().abandonedBytes));
        }
    };
    // Bytes are only appended here; decoding happens in the poll cycle, which kick prompts.
    port.onData = [&](std::string_view bytes) {
        rx.receive(bytes);
        poll.kick();
    };
    // Sent once at the start and again after each reconnect, since a reopened device has not been
    // told to forward.
    port.write(kMonitorOn);

    // A vanished device is looked for once a second.
    QTimer reconnect;
    reconnect.setInterval(1000);
    QObject::connect(&reconnect, &QTimer::timeout, [&] {
        // A failed reopen leaves the timer running, so the device is tried again a second later.
        if (port.open(device, settings) != OpenOutcome::Ok) return;
        reconnect.stop();
        std::fprintf(stderr, "ravo-cli: %s is back; listening again\n", device.c_str());
        // The session hears of the return before monitor-on goes out, matching the Lost event sent
        // when the device vanished.
        session.connectionEvent(ConnectionEvent::Kind::Reconnected, device);
        port.write(kMonitorOn);
    });
    // A lost device starts the reconnect timer; the session is told first, so its outputs record
    // the gap.
    port.onFailure = [&] {
        std::fprintf(stderr, "ravo-cli: lost %s; waiting for it to come back\n", device.c_str());
        session.connectionEvent(ConnectionEvent::Kind::Lost, device);
        reconnect.start();
    };

    // The loop's callback quits the application, which is how app.exec() below returns on SIGINT
    // or SIGTERM.
    const SessionLoop loop(session, [&app] { app.quit(); });
    if (!loop.ok()) return fail("cannot set up signal handling");
    app.exec();

    // Work off what has arrived, then say goodbye to the receiver.
    session.beginDecoding();
    // Bytes that arrived before the quit are decoded at the current time, inside the same begin
    // and end pair as a poll cycle.
    drainReceiveBuffer(rx, clock.now());
    session.endDecoding();
    // The recorder exists only when options.recorder asked for it, and is stopped after the last
    // drain.
    if (Recorder* recorder = session.source().recorder()) recorder->stop();
    // After a lost device that never came back, the port is closed and nothing is sent.
    if (port.isOpen()) {
        port.write(kMonitorOff);
        // The result of the flush is not checked; the close follows either way.
        port.flush(2000);
        port.close();
    }
    if (!session.stop(error)) return fail(error);
    return 0;
}

}  // namespace ravo::cli
