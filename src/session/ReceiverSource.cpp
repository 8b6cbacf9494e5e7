/*
 * Wraps a Receiver as a session's source. The constructor builds the receiver over a switchable
 * file system and attaches a recorder when the session asks for one. readOptions stores the screen
 * settings and output paths. start wires the screen, error and log observers, applies the screen
 * settings, and opens the echo file and the recording. The session then drives afterTick,
 * everySecond and reopen; endInput reports what the log backlog could not write, and stop writes
 * the screen snapshot. readOptions must run before start, because start uses what it stored and
 * the file system turns to disk only once --log-dir has been read.
 */
#include "session/ReceiverSource.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "capture/Recorder.h"
#include "capture/Replay.h"
#include "common/Latin1.h"
#include "common/Platform.h"
#include "presentation/StateSnapshot.h"

namespace ravo {
namespace {

// Formats a LocalTime as zero-padded "YYYY-MM-DD hh:mm:ss"; snprintf truncates to the 32-byte
// buffer rather than overrun it if a field is unexpectedly wide.
std::string dateTimeText(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// The disk, or (ravo-cli without --log-dir) no file at all: no folder exists and
// nothing can be written.
class SwitchedFileSystem : public FileSystem {
public:
    // Both back ends live as long as this object; setDisk only changes which one later calls
    // reach, so the Receiver can be built on this object before readOptions decides.
    explicit SwitchedFileSystem(bool disk) : onDisk_(disk) {}
    void setDisk(bool disk) { onDisk_ = disk; }
    bool folderExists(const std::string& p) override { return files().folderExists(p); }
    bool fileExists(const std::string& p) override { return files().fileExists(p); }
    FileOutcome append(const std::string& p, std::string_view bytes) override { return files().append(p, bytes); }
    bool createFolder(const std::string& p) override { return files().createFolder(p); }
    // The error comes from whichever back end is selected now, so it matches the calls made since
    // the last setDisk.
    std::string lastError() const override { return onDisk_ ? disk_.lastError() : none_.lastError(); }

private:
    // The cast to the base gives both operands of the conditional one type, so either back end is
    // returned as a FileSystem&.
    FileSystem& files() { return onDisk_ ? static_cast<FileSystem&>(disk_) : none_; }
    bool onDisk_;
    DiskFileSystem disk_;
    NoFileSystem none_;
};

}  // namespace

ReceiverSource::ReceiverSource(const Clock& clock, const SessionOptions& options)
    : options_(options), logFolder_(defaultLogFolder()) {
    // A recorder exists only when the session options ask for one; start fails on --record without
    // it.
    if (options_.recorder) recorder_ = std::make_unique<Recorder>();
    // ravo-cli writes no file at all without --log-dir: the receiver gets a file
    // system that holds nothing until readOptions has read it.
    files_ = std::make_unique<SwitchedFileSystem>(options_.front == Front::Monitor);
    // files_ is created first because rx_ is built on *files_; the recorder can attach only once
    // rx_ exists.
    rx_ = std::make_unique<Receiver>(clock.now(), *files_, ReceiverSettings{logFolder_, localeDecimalSeparator()});
    if (recorder_) recorder_->attach(*rx_);
}

// The recording is stopped before the members go, and the echo file is a raw FILE*, so it is
// closed here by hand.
ReceiverSource::~ReceiverSource() {
    if (recorder_) recorder_->stop();
    if (echo_) std::fclose(echo_);
}

void ReceiverSource::tell(const std::string& text) const {
    std::fprintf(stderr, "%s: %s\n", options_.program.c_str(), text.c_str());
}

// Monitor gets only --echo; Decode and Listen get the screen settings, and only Listen gets
// --record. The defaults listed match those readOptions falls back to.
void ReceiverSource::addOptions(Front front, std::vector<OptionSpec>& out) const {
    if (front == Front::Monitor) {
        out.push_back({"echo", "Write every receiver-monitor append to FILE (what was cut from the line).", "FILE"});
        return;
    }
    out.push_back({"band", "Receiver type: vhf or uhf (vhf).", "vhf|uhf", "vhf"});
    out.push_back({"log-dir", "Enable logging into DIR (reading logs and error files).", "DIR"});
    out.push_back({"separate-files", "One log file per transmitter and day.", ""});
    out.push_back({"pulse-prefix", "File-name prefix of the pulse log (ravo).", "TEXT", "ravo"});
    out.push_back({"temp-prefix", "File-name prefix of the temperature log (ravo).", "TEXT", "ravo"});
    out.push_back({"filter", "Address filter of the message box (0: none).", "TEXT", "0"});
    out.push_back({"set", "Type TEXT into box NAME before the input starts; may repeat.", "NAME=TEXT"});
    out.push_back({"echo", "Write every receiver-monitor append to FILE.", "FILE"});
    out.push_back({"state", "Write a JSON snapshot of the screen to FILE when the input ends.", "FILE"});
    if (front == Front::Listen)
        out.push_back({"record", "Record what is received as a capture in FILE (ravo-cli decode replays it).", "FILE"});
}

// echoPath_ is read for every front; the screen settings only for Decode and Listen, which set
// screen_ so that configureScreen applies them at start.
bool ReceiverSource::readOptions(const SessionOptions& session, const OptionValues& values, std::string& error) {
    echoPath_ = values.value("echo");
    if (session.front == Front::Monitor) return true;
    screen_ = true;
    const std::string band = values.value("band", "vhf");
    if (band != "vhf" && band != "uhf") {
        error = "--band must be vhf or uhf, not '" + band + "'";
        return false;
    }
    vhf_ = band == "vhf";
    logDir_.clear();
    if (values.isSet("log-dir")) {
        logDir_ = values.value("log-dir");
        if (logDir_.empty()) {
            error = "--log-dir needs a folder";
            return false;
        }
        // A trailing slash is added once: "logs" becomes "logs/", while "logs/" stays as it is.
        if (logDir_.back() != '/') logDir_ += '/';
    }
    separateFiles_ = values.isSet("separate-files");
    pulsePrefix_ = values.value("pulse-prefix", "ravo");
    tempPrefix_ = values.value("temp-prefix", "ravo");
    filter_ = values.value("filter", "0");
    sets_.clear();
    for (const std::string& s : values.values("set")) {
        // Splits at the first '=', so the text may itself hold '=': "box=a=b" types "a=b" into
        // box.
        const size_t eq = s.find('=');
        if (eq == std::string::npos) {
            error = "--set wants NAME=TEXT, not '" + s + "'";
            return false;
        }
        sets_.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    statePath_ = values.value("state");
    recordPath_ = values.value("record");
    // Only here does the receiver's file system turn to disk, and only with --log-dir; Monitor
    // returned earlier and keeps the disk it started with.
    static_cast<SwitchedFileSystem&>(*files_).setDisk(!logDir_.empty());
    return true;
}

bool ReceiverSource::start(bool textOnStdout, std::string& error) {
    // Message texts go to stdout only when both the caller and the session's messagesOnStdout
    // allow it.
    textOnStdout_ = textOnStdout && options_.messagesOnStdout;
    // Message texts are converted from Latin-1 to UTF-8 one line each; monitor appends go to the
    // echo file as they are. echo_ is opened further down, so appends before then are skipped.
    rx_->observeScreen([this](const ModelChange& c) {
        if (c.kind == ModelChange::Kind::Message && textOnStdout_) {
            const std::string line = latin1ToUtf8(c.text) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        } else if (c.kind == ModelChange::Kind::MonitorAppend && echo_) {
            std::fwrite(c.text.data(), 1, c.text.size(), echo_);
        }
    });
    if (options_.errorsOnStderr) {
        rx_->observeErrors(
            [](const std::string& message) { std::fprintf(stderr, "Error: %s\n", latin1ToUtf8(message).c_str()); },
            false);  // nothing waits for an OK here
        // The start of a locked file's episode is the error above; its end is told here.
        rx_->observeLogsWritable([this](const std::string& path, std::uint64_t written) {
            tell("log file " + path + " writable again: " + std::to_string(written) + " waiting readings written");
        });
        // The error above does not say why; a full disk is told with the system's words.
        rx_->observeLogsWithoutRoom([this](const std::string& path, const std::string& why) {
            tell("log file " + path + " cannot be written: " + why + "; its rows wait until there is room");
        });
    }
    // The screen is configured before the echo file and the recording are opened, so a bad --set
    // ends start before either is created.
    if (!configureScreen(error)) return false;
    if (!echoPath_.empty()) {
        // "wb" truncates at start; reopen uses "ab" so that after SIGHUP the file continues.
        echo_ = std::fopen(echoPath_.c_str(), "wb");
        if (!echo_) {
            error = "cannot write " + echoPath_ + ": " + std::strerror(errno);
            return false;
        }
    }
    if (recordPath_.empty()) return true;
    if (!recorder_) {
        error = "cannot record here";
        return false;
    }
    return recorder_->start(recordPath_, options_.recordComment, false, error);
}

// Applies the settings as an operator would: band, log folder, separate files, the three named
// boxes, then each --set in order, so a --set naming one of those boxes overrides its option.
bool ReceiverSource::configureScreen(std::string& error) {
    if (!screen_) return true;
    Receiver& rx = *rx_;
    rx.selectBand(vhf_);
    if (!logDir_.empty()) {
        // Like the default log folder at start-up, the folder asked for is created when missing.
        if (!files_->folderExists(logDir_) && !files_->createFolder(logDir_)) {
            error = "cannot create the log folder " + logDir_;
            return false;
        }
        rx.setLogging(true, logDir_);
    }
    rx.setSeparateFiles(separateFiles_);
    typeIntoBox(rx, "txtpulsefilename", pulsePrefix_);
    typeIntoBox(rx, "txttempfilename", tempPrefix_);
    typeIntoBox(rx, "txtaddfilter", filter_);
    for (const auto& [name, text] : sets_) {
        if (!typeIntoBox(rx, name, text)) {
            error = "--set: no text box named '" + name + "'";
            return false;
        }
    }
    return true;
}

// Always told on stderr; in the window, where errors are not on stderr, also raised as the
// receiver's error.
void ReceiverSource::raise(const std::string& text) {
    tell(text);
    if (!options_.errorsOnStderr) rx_->raiseError(text);
}

void ReceiverSource::beginDecoding() {
    if (recorder_) recorder_->beginDecoding();
}

void ReceiverSource::endDecoding() {
    if (recorder_) recorder_->endDecoding();
}

// Flushed after every tick so a reader of a pipe gets the message lines as they are decoded.
void ReceiverSource::afterTick() { std::fflush(stdout); }

void ReceiverSource::tellLogDrops() {
    const std::uint64_t dropped = rx_->logBacklog().dropped();
    // Tells only when the count changed since it was last told: going from 0 to 5 tells once, and
    // later seconds still at 5 tell nothing.
    if (dropped == logDroppedTold_) return;
    logDroppedTold_ = dropped;
    tell(std::to_string(dropped) + " readings not logged so far: more than " +
         std::to_string(rx_->logBacklog().capacity()) + " were waiting for log files that could not be written");
}

void ReceiverSource::everySecond() {
    // The retry runs before the drop count is read, so the count told includes what this second's
    // retry dropped.
    rx_->retryLogs();
    tellLogDrops();
    if (recorder_) recorder_->flush();
    if (echo_) std::fflush(echo_);
    std::fflush(stdout);
}

void ReceiverSource::reopen() {
    if (!echoPath_.empty()) {
        if (echo_) std::fclose(echo_);
        echo_ = std::fopen(echoPath_.c_str(), "ab");
        // On failure echo_ stays null, so later monitor appends are skipped rather than written to
        // the closed file.
        if (!echo_) tell("cannot write " + echoPath_ + ": " + std::strerror(errno));
    }
    std::string error;
    if (recorder_ && !recorder_->reopen(error)) tell(error);
}

// At the end of input the recording stops first; finishLogs then tries the waiting rows once more
// and returns what stayed unwritten, each told with its row count and time span, with the reason
// only when one was given.
void ReceiverSource::endInput() {
    if (recorder_) recorder_->stop();
    std::fflush(stdout);
    // The rows still waiting for log files: written if they can be, told if not.
    for (const LogBacklog::Unwritten& u : rx_->finishLogs())
        tell("log file " + u.path + " still inaccessible: " + std::to_string(u.rows) +
             " readings not logged, decoded from " + dateTimeText(u.first) + " to " + dateTimeText(u.last) +
             (u.why.empty() ? "" : ": " + u.why));
    tellLogDrops();
}

bool ReceiverSource::stop(std::string& error) {
    // The echo is only flushed here; the destructor closes it.
    if (echo_) std::fflush(echo_);
    if (statePath_.empty()) return true;
    std::ofstream out(statePath_, std::ios::binary | std::ios::trunc);
    out << stateSnapshotJson(rx_->screen(), rx_->state());
    out.close();
    // The stream is checked after close, so a failure in writing or in closing is reported alike.
    if (!out) error = "cannot write " + statePath_;
    return static_cast<bool>(out);
}

}  // namespace ravo
