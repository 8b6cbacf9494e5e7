// ravo-monitor: the desktop monitor of the receiver.
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/DemoReceiver.h"
#include "app/Mainscreen.h"
#include "app/ReplayPlayer.h"
#include "app/SerialControls.h"
#include "app/TransmittersWindow.h"
#include "capture/Recorder.h"
#include "capture/Replay.h"
#include "common/Clock.h"
#include "common/Platform.h"
#include "presentation/FileSystem.h"
#include "receiver/Receiver.h"
#include "registry/TransmitterRegistry.h"
#include "serial/Connection.h"
#include "serial/PortTable.h"
#include "serial/qt/QtSerialPort.h"
#include "session/Session.h"
#include "session/qt/SessionCommandLine.h"
#include "session/qt/SessionLoop.h"

namespace {

// The options of the monitor. Help, version and bad options are answered before
// any window exists, so they work without a display.
void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription("Monitor and configure a meter-reading radio receiver on a serial port.");
    parser.addHelpOption();
    parser.addVersionOption();
    // A simulated receiver is made when this option is given.
    parser.addOption({"demo", "Monitor a simulated receiver (listed as port 1, connected at start)."});
    parser.addOption({"port", "List DEVICE as a serial port ahead of the system's ports; may repeat.", "DEVICE"});
    parser.addOption({"connect", "Connect to port 1 (the first device named) at start."});
    parser.addOption({"screenshot", "Save a picture of the main window to FILE (PNG) and quit.", "FILE"});
    // The screenshot delay defaults to 3 seconds.
    parser.addOption({"screenshot-after", "Seconds to wait before the screenshot (3).", "SECONDS", "3"});
    parser.addOption(
        {"screenshot-transmitters", "Save a picture of the Transmitters window to FILE (PNG) and quit.", "FILE"});
    parser.addOption({"record", "Record what is received, and the operator's actions, as a capture in FILE.", "FILE"});
    parser.addOption({"replay", "Play the capture FILE into the window as if it arrived live.", "FILE"});
    parser.addOption(
        {"speed", "With --replay: the recorded pace times X, or max: as fast as it goes (1).", "X|max", "1"});
    // Adds the options shared with the other front ends.
    ravo::addSessionOptions(parser, ravo::Front::Monitor);
}

// Parses the command line with a bare core application; returns an exit status
// when there is nothing more to do (help, version, bad options).
std::optional<int> parseCommandLine(int argc, char* argv[], QCommandLineParser& parser) {
    // A core application needs no display. It is destroyed when this function returns, before main
    // makes the QApplication, and the parser keeps its results after that.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("ravo-monitor");
    QCoreApplication::setApplicationVersion(RAVO_VERSION);
    addOptions(parser);
    // Bad options end the program with status 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "ravo-monitor: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help") || parser.isSet("help-all")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("ravo-monitor %s\n", RAVO_VERSION);
        return 0;
    }
    // The monitor takes no positional arguments.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "ravo-monitor: unexpected argument '%s'\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    return std::nullopt;
}

// Without a display Qt would abort; say what is missing instead.
bool haveDisplay() {
#if defined(Q_OS_LINUX)
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // On Linux, a display counts as present if any of these variables is non-empty. On other
    // systems the check always passes.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    // A value here is an exit status: 0 for help or version, 2 for an error.
    if (const auto done = parseCommandLine(argc, argv, parser)) return *done;
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "ravo-monitor: no display (DISPLAY is not set); start it on a desktop, or with "
                     "QT_QPA_PLATFORM=offscreen for a window nobody sees\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("ravo-monitor");
    QApplication::setApplicationVersion(RAVO_VERSION);

    // Everything around the receiver is the session's: the echo, the JSON file, the
    // registry behind the Transmitters window, MQTT and the recorder.
    ravo::SessionOptions options;
    options.front = ravo::Front::Monitor;
    options.program = "ravo-monitor";
    options.source = "ravo-monitor";
    options.keepRegistry = true;
    options.recorder = true;
    // A demo or a replay goes into the history only where --history names a file.
    options.realReceiver = !parser.isSet("demo") && !parser.isSet("replay");
    options.values = ravo::sessionOptionValues(parser, ravo::Front::Monitor);
    // In a replay the time is the capture's.
    ravo::SystemClock systemClock;
    ravo::ReplayClock replayClock;
    // The cast gives both branches of the conditional a common type. Both clocks are declared
    // before the session, so they outlive it.
    ravo::Session session(parser.isSet("replay") ? static_cast<const ravo::Clock&>(replayClock) : systemClock,
                          std::move(options));
    if (std::string error; !session.configure(error)) {
        std::fprintf(stderr, "ravo-monitor: %s\n", error.c_str());
        return 2;
    }

    // A capture to replay is read and checked whole before the window opens.
    std::vector<ravo::CaptureLine> replayLines;
    double replaySpeed = 1;
    if (parser.isSet("replay")) {
        const std::string path = parser.value("replay").toStdString();
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ravo-monitor: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            return 2;
        }
        // loadCapture returns the line number and reason of the first bad line, if there is one.
        if (const auto bad = ravo::loadCapture(in, replayLines)) {
            std::fprintf(stderr, "ravo-monitor: %s:%zu: %s\n", path.c_str(), bad->line, bad->reason.c_str());
            return 2;
        }
        // "max" means speed 0. Anything else must parse as a number above 0: "2.5" is accepted,
        // while "0" and "-1" are rejected.
        bool ok = parser.value("speed") == "max";
        if (ok) replaySpeed = 0;
        else replaySpeed = parser.value("speed").toDouble(&ok);
        if (!ok || replaySpeed < 0 || (replaySpeed == 0 && parser.value("speed") != "max")) {
            std::fprintf(stderr, "ravo-monitor: --speed wants a number above 0 or max\n");
            return 2;
        }
    } else if (parser.isSet("speed")) {
        std::fprintf(stderr, "ravo-monitor: --speed needs --replay\n");
        return 2;
    }

    double screenshotAfter = 0;
    // The delay is checked only when a screenshot is asked for.
    if (parser.isSet("screenshot") || parser.isSet("screenshot-transmitters")) {
        bool ok = false;
        screenshotAfter = parser.value("screenshot-after").toDouble(&ok);
        if (!ok || screenshotAfter < 0) {
            std::fprintf(stderr, "ravo-monitor: --screenshot-after wants a number of seconds\n");
            return 2;
        }
    }

    std::unique_ptr<ravo::app::DemoReceiver> demo;
    std::vector<std::string> named;
    if (parser.isSet("demo")) {
        try {
            demo = std::make_unique<ravo::app::DemoReceiver>(29);
        } catch (const std::exception& e) {
            // A failure to make the simulated receiver ends the program with status 1.
            std::fprintf(stderr, "ravo-monitor: %s\n", e.what());
            return 1;
        }
        // The simulated device is named first, so it becomes port 1.
        named.push_back(demo->devicePath());
    }
    // Each --port device is named next, in the order given.
    for (const QString& d : parser.values("port")) named.push_back(d.toStdString());

    // The session starts only once every option has been checked.
    if (std::string error; !session.start(error)) {
        std::fprintf(stderr, "ravo-monitor: %s\n", error.c_str());
        return 2;
    }
    ravo::Receiver& rx = session.receiver();
    ravo::Recorder& recorder = *session.source().recorder();
    ravo::QtSerialPort port;
    // Named devices are listed ahead of the system's own serial devices.
    ravo::Connection connection(rx, port, ravo::PortTable(named, ravo::listedSerialDevices()));
    connection.listDevices = &ravo::listedSerialDevices;

    ravo::app::Mainscreen window(rx, session.clock(), connection, port);
    window.attachRegistry(*session.registry());
    // The history path comes from the session; an empty path means no history is kept.
    window.transmittersWindow()->setHistoryFile(QString::fromStdString(session.historyPath()));
    window.attachRecorder(recorder);
    window.startUp(session.source().files(), session.source().logFolder());
    if (parser.isSet("record")) {
        std::string error;
        // If the recording cannot start, the program exits with status 2.
        if (!window.startRecording(parser.value("record").toStdString(), error)) {
            std::fprintf(stderr, "ravo-monitor: %s\n", error.c_str());
            return 2;
        }
    }

    // The status bar shows the outputs' status lines (the broker and database
    // connections, why one failed, the drop counts), when there are any.
    QTimer outputStatus;
    // The timer is started only if the session has a status line at start-up. The message is
    // re-shown only when its text changes, and it is shown once at once rather than after the
    // first second.
    if (!session.statusLine().empty()) {
        auto show = [&window, &session] {
            const QString shown = QString::fromStdString(session.statusLine());
            if (window.statusBar()->currentMessage() != shown) window.statusBar()->showMessage(shown);
        };
        QObject::connect(&outputStatus, &QTimer::timeout, &window, show);
        outputStatus.start(1000);
        show();
    }
    window.show();
    // Devices the user may not open are told on stderr as well as in the window.
    for (const std::string& text : connection.refusedTexts()) std::fprintf(stderr, "ravo-monitor: %s\n", text.c_str());

    // Once a second the files are written out; SIGHUP reopens them (logrotate); SIGINT
    // or SIGTERM closes the window as if the operator had closed it.
    const ravo::SessionLoop loop(session, [&window] {
        // The loop's stop callback closes the window the way the operator would, then quits the
        // event loop.
        window.close();
        QApplication::quit();
    });

    std::unique_ptr<ravo::app::ReplayPlayer> player;
    if (parser.isSet("replay")) {
        // The capture lines are moved into the player. Replay time flows through replayClock,
        // which the session also uses.
        player = std::make_unique<ravo::app::ReplayPlayer>(rx, replayClock, std::move(replayLines), replaySpeed);
        // The session is told when each receive event's decoding begins and ends.
        player->beforeDecoding = [&session] { session.beginDecoding(); };
        player->afterDecoding = [&session] { session.endDecoding(); };
        player->start();
    }

    if (demo || parser.isSet("connect")) {
        // Show decoding at once: choose port 1 (the simulated receiver) and connect.
        const std::string entry = connection.table().entry(1);
        ravo::app::SerialControls& serial = window.serialControls();
        // If port 1 is in the list, the operator's own steps are repeated: choose it, then press
        // Connect.
        const int index = serial.portList()->findText(QString::fromStdString(entry));
        if (index >= 0) {
            serial.choosePort(index);
            serial.connectButton()->click();
        } else {
            // Not listed: Connect on that port tells the operator why, as the button would.
            connection.selectEntry(entry);
            // The error count is noted first, so a new error from connectClicked can be told apart
            // from older ones.
            const size_t before = rx.pendingErrors().size();
            connection.connectClicked();
            if (!connection.connected()) {
                const std::string device = connection.table().device(1);
                // The reason is chosen in order: the newest error if connecting added one,
                // otherwise "no port to connect to" when port 1 has no device, otherwise "cannot
                // open" followed by the device.
                const std::string why = rx.pendingErrors().size() > before ? rx.pendingErrors().back()
                                        : device.empty()                   ? std::string("no port to connect to")
                                                                           : "cannot open " + device;
                // The device is appended in parentheses only when it is known and the reason does
                // not already name it.
                std::fprintf(
                    stderr, "ravo-monitor: --connect: %s%s\n", why.c_str(),
                    device.empty() || why.find(device) != std::string::npos ? "" : (" (" + device + ")").c_str());
            }
        }
    }

    if (parser.isSet("screenshot")) {
        const QString file = parser.value("screenshot");
        // The delay is given in milliseconds: the default 3 seconds becomes 3000.
        QTimer::singleShot(static_cast<int>(screenshotAfter * 1000), &window, [&window, file] {
            // Pending updates are shown before the grab, so the picture is current.
            window.showPending();
            if (!window.grab().save(file, "PNG"))
                std::fprintf(stderr, "ravo-monitor: cannot write %s\n", qPrintable(file));
            window.close();
            QApplication::quit();
        });
    }
    if (parser.isSet("screenshot-transmitters")) {
        const QString file = parser.value("screenshot-transmitters");
        QTimer::singleShot(static_cast<int>(screenshotAfter * 1000), &window, [&window, file] {
            ravo::app::TransmittersWindow* w = window.transmittersWindow();
            w->show();
            w->showPending();
            // Lets the newly shown window lay out and paint before it is grabbed.
            QApplication::processEvents();
            if (!w->grab().save(file, "PNG")) std::fprintf(stderr, "ravo-monitor: cannot write %s\n", qPrintable(file));
            window.close();
            QApplication::quit();
        });
    }
    const int status = app.exec();
    // A failure to stop the session is reported, but the exit status stays the event loop's.
    if (std::string error; !session.stop(error)) std::fprintf(stderr, "ravo-monitor: %s\n", error.c_str());
    return status;
}
