/*
 * Ties a serial port to the receiver: port data reaches the receiver only while connected, and a
 * port failure disconnects, raises an error and rescans. Port numbers 1 to 255 map through the
 * port table to devices, and portNumber_ is the one cursor that probing, enumeration and the
 * connect click all read. Enumeration moves that cursor, so refreshPorts puts the operator's
 * choice back afterwards. Every failure the operator should see is raised on the receiver.
 */
#include "serial/Connection.h"

#include <algorithm>

#include "config/Commands.h"
#include "receiver/Receiver.h"

namespace ravo {

std::string permissionDeniedText(const std::string& device) {
    return "Permission denied for " + device + ". Add your user to the dialout group and log in again.";
}

Connection::Connection(Receiver& rx, SerialPort& port, PortTable table)
    : rx_(rx), port_(port), table_(std::move(table)) {
    // The callback stays installed while ports are probed, so the connected_ test is what keeps
    // their bytes out.
    port_.onData = [this](std::string_view bytes) {
        // Bytes of a port that is no longer ours (a probe's receiver answering) are dropped.
        if (connected_) rx_.receive(bytes);
    };
    port_.onFailure = [this] { portFailed(); };
}

// A number without a device gives InvalidPort without touching the port.
OpenOutcome Connection::openCurrent() {
    const std::string device = table_.device(portNumber_);
    if (device.empty()) return OpenOutcome::InvalidPort;
    return port_.open(device, settings_);
}

void Connection::sendMonitorOn() {
    if (port_.isOpen()) port_.write(kMonitorOn);
}

void Connection::sendMonitorOff() {
    if (port_.isOpen()) port_.write(kMonitorOff);
}

// Closes whatever port is open, moves the cursor to n and sends monitor-on only when the open
// succeeded; a successful open stays open.
void Connection::probePort(int n) {
    if (port_.isOpen()) port_.close();
    portNumber_ = n;
    if (openCurrent() == OpenOutcome::Ok) sendMonitorOn();
}

// Walks 10 down to 1, so port 1's open, if any, is the one closed at the end.
void Connection::probePortsAndClose() {
    for (int n = 10; n >= 1; --n) probePort(n);
    if (port_.isOpen()) port_.close();
}

// Each number with a device is opened and closed again; opened ones are listed by their table
// entry, and devices refusing permission are kept for refusedTexts.
void Connection::enumeratePorts() {
    portList_.clear();
    refused_.clear();
    for (int n = 1; n <= 255; ++n) {
        portNumber_ = n;
        if (table_.device(n).empty()) continue;  // no such port: the open would fail at once
        const OpenOutcome outcome = openCurrent();
        if (outcome == OpenOutcome::Ok) portList_.push_back(table_.entry(n));
        if (outcome == OpenOutcome::PermissionDenied) refused_.push_back(table_.device(n));
        port_.close();
    }
    portNumber_ = 255;
    notify();
}

// Not while connected, since probing closes the open port.
void Connection::refreshPorts() {
    if (connected_) return;
    if (listDevices) {
        // Each newly added port is probed twice before the final close.
        for (const int n : table_.add(listDevices())) {
            probePort(n);
            probePort(n);
        }
        if (port_.isOpen()) port_.close();
    }
    // Example: the operator chose 3; enumeration leaves the cursor at 255; when entry 3 is still
    // listed the cursor returns to 3, otherwise it stays at 255.
    const int chosen = portNumber_;
    enumeratePorts();
    // The operator's choice stays when its port is still offered.
    const std::string entry = table_.entry(chosen);
    if (std::find(portList_.begin(), portList_.end(), entry) != portList_.end()) portNumber_ = chosen;
    notify();
}

std::vector<std::string> Connection::refusedTexts() const {
    std::vector<std::string> out;
    for (const std::string& d : refused_) out.push_back(permissionDeniedText(d));
    return out;
}

// Sets the time, probes ports 10 to 1 twice over, selects VHF, empties the line, makes the log
// folder when missing, then lists the ports.
void Connection::startUp(FileSystem& files, const std::string& logFolder, const LocalTime& now) {
    rx_.setTime(now);
    for (int n = 10; n >= 1; --n) probePort(n);
    probePortsAndClose();
    rx_.selectBand(true);
    rx_.restartLine();
    if (!files.folderExists(logFolder)) files.createFolder(logFolder);
    enumeratePorts();
}

void Connection::selectEntry(const std::string& entry) {
    portNumber_ = portNumberOfEntry(entry);
    notify();
}

// The same click connects or disconnects; OtherFailure raises no message.
void Connection::connectClicked() {
    if (connected_) {
        disconnect();
        return;
    }
    switch (openCurrent()) {
        case OpenOutcome::Ok:
            connected_ = true;
            notify();
            break;
        case OpenOutcome::InvalidPort: rx_.raiseError(kPleaseSelectPort); break;
        case OpenOutcome::Busy: rx_.raiseError(kPortBusy); break;
        case OpenOutcome::PermissionDenied: rx_.raiseError(permissionDeniedText(table_.device(portNumber_))); break;
        case OpenOutcome::OtherFailure: break;
    }
}

// restartLine empties the receive buffer, so bytes of the old connection are never decoded with
// those of a new one.
void Connection::disconnect() {
    port_.close();
    connected_ = false;
    rx_.restartLine();
    notify();
}

void Connection::portFailed() {
    // Once: the port is closed at once, so a failing device cannot report again.
    if (!connected_) {
        if (port_.isOpen()) port_.close();
        return;
    }
    disconnect();
    rx_.raiseError(kConnectionLost);
    // A receiver that was unplugged is no longer offered.
    refreshPorts();
}

// For 9600 the settings become "9600,n,8,1"; ignored while connected.
void Connection::chooseBaud(int baud) {
    if (connected_) return;
    settings_ = std::to_string(baud) + ",n,8,1";
    notify();
}

void Connection::shutDown() { sendMonitorOff(); }

// An unopened port or a failed write both raise an error; nothing is retried.
void Connection::send(std::string_view bytes) {
    if (!port_.isOpen()) {
        rx_.raiseError(kNotConnected);
        return;
    }
    if (!port_.write(bytes)) rx_.raiseError("The command could not be written to the receiver.");
}

// A command that cannot be built raises its reason instead of being sent.
void Connection::setModeClicked() {
    const Command c = rx_.modeCommand();
    if (!c.ok()) rx_.raiseError(c.error);
    else send(c.bytes);
}

void Connection::setAddressesClicked(int count) {
    const Command c = rx_.addressesCommand(count);
    if (!c.ok()) rx_.raiseError(c.error);
    else send(c.bytes);
}

}  // namespace ravo
